// Tessaly.ini beside the program, and the host's install folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

inline constexpr char kSettingsFileName[] = "Tessaly.ini";
inline constexpr char kDefaultProductCode[] = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}";

struct InstallerSettings {
  std::string ProductGUID;
  std::string Nordane_Option;
  std::string AddVEK;
  // Why Nordane_Option, a part of the updater's command line, cannot be
  // used ("holds a character ..."); empty where it can. Read without best
  // fit: a look-alike would be another command.
  std::string nordaneOptionUnusable;
};

// The settings file's section, and the buffer each key's profile call is
// given (which keeps one byte less of the value).
inline constexpr char kSettingsSection[] = "Product";
inline constexpr std::uint32_t kValueBufferSize = 255;

// A key of the settings file and its default. packcheck reads its rules
// from here.
struct SettingsKey {
  const char* key;
  const char* defaultValue;
  std::string InstallerSettings::*field;
};

inline constexpr SettingsKey kSettingsKeys[] = {
    {"ProductGUID", kDefaultProductCode, &InstallerSettings::ProductGUID},
    {"Nordane_Option", "", &InstallerSettings::Nordane_Option},
    {"AddVEK", "0", &InstallerSettings::AddVEK},
};

// The three keys of section "Product", trimmed; defaults where missing.
InstallerSettings ReadInstallerSettings(platform::Platform& os, const std::string& moduleDirectory,
                                        run::RunLog& log = run::NoRunLog());

// What the lookup of the host's install folder found.
enum class InstallPathLookup {
  kNotFound,       // no entry, no value that can be read, or an empty one
  kFound,          // `installPath` holds it
  kNotInCodePage,  // the code page cannot hold the value exactly: no folder to use
};

// "InstallPath0" of the host's uninstall entry, exactly as stored;
// `installPath` is untouched unless it is found.
InstallPathLookup LookUpInstallPath(platform::Platform& os, const std::string& productCode,
                                    std::string& installPath, run::RunLog& log = run::NoRunLog());

}  // namespace corvenna

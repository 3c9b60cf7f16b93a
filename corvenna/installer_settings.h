// Tessaly.ini beside the program, and the host's install folder.
#pragma once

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
};

// The three keys of section "Product", trimmed; defaults where missing.
InstallerSettings ReadInstallerSettings(common::Platform& os, const std::string& moduleDirectory,
                                        common::RunLog& log = common::NoRunLog());

// What the lookup of the host's install folder found.
enum class InstallPathLookup {
  kNotFound,       // no entry, no value that can be read, or an empty one
  kFound,          // `installPath` holds it
  kNotInCodePage,  // the code page cannot hold the value exactly: no folder to use
};

// "InstallPath0" of the host's uninstall entry, exactly as stored;
// `installPath` is untouched unless it is found.
InstallPathLookup LookUpInstallPath(common::Platform& os, const std::string& productCode,
                                    std::string& installPath,
                                    common::RunLog& log = common::NoRunLog());
// True where LookUpInstallPath found it.
bool FindInstallPath(common::Platform& os, const std::string& productCode, std::string& installPath,
                     common::RunLog& log = common::NoRunLog());

}  // namespace corvenna

// Ambrel.ini, the definition file beside the program, and the five target
// texts read from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

inline constexpr char kDefinitionFileName[] = "Ambrel.ini";
inline constexpr char kDefinitionSection[] = "Product";

// Defaults that stand for a missing key; the checks read them as a refusal.
inline constexpr char kNoLocaleId[] = "NO_LOCALE_ID";
inline constexpr char kNoProduct[] = "NO_DATE";
inline constexpr char kNoFeature[] = "NO_FEATURE";
inline constexpr char kNoVersion[] = "NO_VERSION";

struct SetupDefinition {
  std::string LocaleID;
  std::string ProductGUID;
  std::string TargetFeature;
  std::string TargetVersion_Max;
  std::string TargetVersion_Min;
};

// A key of the definition file: its default, and the buffer its profile
// call is given (which keeps one byte less of the value). packcheck reads
// its rules from here.
struct TargetKey {
  const char* key;
  const char* defaultValue;
  std::uint32_t bufferSize;
  std::string SetupDefinition::*field;
};

// In the order they are read. "LocaleID" is given the whole 256-byte buffer.
inline constexpr TargetKey kTargetKeys[] = {
    {"LocaleID", kNoLocaleId, 256, &SetupDefinition::LocaleID},
    {"ProductGUID", kNoProduct, 255, &SetupDefinition::ProductGUID},
    {"TargetFeature", kNoFeature, 255, &SetupDefinition::TargetFeature},
    {"TargetVersion_Max", kNoVersion, 255, &SetupDefinition::TargetVersion_Max},
    {"TargetVersion_Min", kNoVersion, 255, &SetupDefinition::TargetVersion_Min},
};

// The definition file's path: the module directory already ends with a separator.
std::string DefinitionFilePath(const std::string& moduleDirectory);

// Why the file gives no key, where it cannot be read at all: its path is
// longer than a path can be, or opening it fails (missing, locked, refused).
// Nothing where it can be read.
std::optional<std::string> UnreadableDefinition(platform::Platform& os,
                                                const std::string& moduleDirectory,
                                                run::RunLog& log);

// Fills every field from the file, or with its default; never fails.
void ReadSetupDefinition(platform::Platform& os, SetupDefinition& definition,
                         const std::string& moduleDirectory, run::RunLog& log = run::NoRunLog());

}  // namespace ambrel

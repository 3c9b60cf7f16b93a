// Ambrel.ini, the definition file beside the program, and the five target
// texts read from it.
#pragma once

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

// The definition file's path: the module directory already ends with a separator.
std::string DefinitionFilePath(const std::string& moduleDirectory);

// Fills every field from the file, or with its default; never fails.
void ReadSetupDefinition(common::Platform& os, SetupDefinition& definition,
                         const std::string& moduleDirectory,
                         common::RunLog& log = common::NoRunLog());

}  // namespace ambrel

#include "ambrel/setup_definition.h"

#include <cstdint>

#include "text/mbcs_text.h"

namespace ambrel {
namespace {

struct TargetKey {
  const char* key;
  const char* defaultValue;
  std::uint32_t bufferSize;
  std::string SetupDefinition::*field;
};

// In the order they are read. "LocaleID" is given the whole 256-byte buffer.
constexpr TargetKey kTargetKeys[] = {
    {"LocaleID", kNoLocaleId, 256, &SetupDefinition::LocaleID},
    {"ProductGUID", kNoProduct, 255, &SetupDefinition::ProductGUID},
    {"TargetFeature", kNoFeature, 255, &SetupDefinition::TargetFeature},
    {"TargetVersion_Max", kNoVersion, 255, &SetupDefinition::TargetVersion_Max},
    {"TargetVersion_Min", kNoVersion, 255, &SetupDefinition::TargetVersion_Min},
};

}  // namespace

std::string DefinitionFilePath(const std::string& moduleDirectory) {
  return moduleDirectory + kDefinitionFileName;
}

void ReadSetupDefinition(common::Platform& os, SetupDefinition& definition,
                         const std::string& moduleDirectory, common::RunLog& log) {
  const std::string path = DefinitionFilePath(moduleDirectory);
  // Asked only for the log: a run without one makes the calls it always made.
  if (log.enabled()) {
    log.Write("Definition file " + common::Quoted(path) +
              (os.PathFileExistsA(path) ? "" : ": not found, every key takes its default"));
  }
  const common::CodePage cp = os.GetAnsiCodePage();
  for (const TargetKey& target : kTargetKeys) {
    const std::string value = os.GetPrivateProfileStringA(
        kDefinitionSection, target.key, target.defaultValue, target.bufferSize, path);
    definition.*target.field = common::mbcs::Trim(cp, value);
    log.Write(common::SettingStatement(target.key, value, definition.*target.field,
                                       target.defaultValue, target.bufferSize));
  }
}

}  // namespace ambrel

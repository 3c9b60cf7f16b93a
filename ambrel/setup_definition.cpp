#include "ambrel/setup_definition.h"

#include <cstdint>

#include "platform/win_constants.h"
#include "run/setting_presence.h"
#include "text/mbcs_text.h"

namespace ambrel {

std::string DefinitionFilePath(const std::string& moduleDirectory) {
  return moduleDirectory + kDefinitionFileName;
}

std::optional<std::string> UnreadableDefinition(platform::Platform& os,
                                                const std::string& moduleDirectory,
                                                run::RunLog& log) {
  const std::string path = DefinitionFilePath(moduleDirectory);
  // The profile calls take no path of MAX_PATH characters or more: a folder
  // of 250 characters holds the program, but not "Ambrel.ini" beside it.
  if (path.size() >= win::kMaxPath) {
    return std::string(kDefinitionFileName) + " cannot be read: its path " + text::Quoted(path) +
           " is " + std::to_string(path.size()) + " characters long, a path has at most " +
           std::to_string(win::kMaxPath - 1);
  }
  const platform::ErrorOr<platform::UniqueKernelHandle> file =
      os.CreateFileA(path, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, win::kFileAttributeNormal);
  if (file)
    return std::nullopt;
  return std::string(kDefinitionFileName) + " " + text::Quoted(path) +
         " cannot be read: " + log.ErrorText(file.error());
}

void ReadSetupDefinition(platform::Platform& os, SetupDefinition& definition,
                         const std::string& moduleDirectory, run::RunLog& log) {
  const std::string path = DefinitionFilePath(moduleDirectory);
  // Asked only for the log: a run without one makes the calls it always made.
  if (log.enabled()) {
    log.Write("Definition file " + text::Quoted(path) +
              (os.PathFileExistsA(path) ? "" : ": not found, every key takes its default"));
  }
  const text::CodePage cp = os.GetAnsiCodePage();
  for (const TargetKey& target : kTargetKeys) {
    const std::string value = os.GetPrivateProfileStringA(
        kDefinitionSection, target.key, target.defaultValue, target.bufferSize, path);
    definition.*target.field = text::mbcs::Trim(cp, value);
    if (log.enabled()) {
      log.Write(text::SettingStatement(
          target.key, value, definition.*target.field, target.defaultValue, target.bufferSize,
          run::KeyIsPresent(os, kDefinitionSection, target.key, target.defaultValue, value,
                            target.bufferSize, path)));
    }
  }
}

}  // namespace ambrel

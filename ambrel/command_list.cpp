#include "ambrel/command_list.h"

#include <cstdio>

#include "ambrel/product_lookup.h"
#include "common/mbcs_text.h"
#include "common/win_constants.h"

namespace ambrel {
namespace {

constexpr int kFirstEntry = 1;
constexpr int kLastEntry = 99;
constexpr std::uint32_t kEntryBufferSize = 1024;
constexpr char kEndMarker[] = "END";
constexpr char kTargetDirPlaceholder[] = "<TargetDir>";
constexpr char kSharePlaceholder[] = "<Share>";
constexpr char kVendorFolder[] = "Velmora";

// "ExcecuteFile" and the entry number in two digits, as package authors write it.
std::string CommandKey(int number) {
  char key[32];
  std::snprintf(key, sizeof key, "%s%02d", "ExcecuteFile", number);
  return key;
}

}  // namespace

std::string GetShareFolder(common::Platform& os, const std::string& installFolder) {
  const common::ErrorOr<std::string> appData =
      os.SHGetSpecialFolderPathA(win::kCsidlCommonAppdata, false);
  if (!appData || appData->empty())
    return std::string();
  const std::size_t lastBackslash =
      common::mbcs::FindLastOf(os.GetAnsiCodePage(), installFolder, "\\");
  const std::string lastPart =
      lastBackslash == common::mbcs::npos ? installFolder : installFolder.substr(lastBackslash + 1);
  return *appData + "\\" + kVendorFolder + "\\" + lastPart;
}

bool RunCommand(common::Platform& os, const std::string& program, const std::string& parameters,
                bool wait, bool showErrorDialogs) {
  common::ShellExecuteInfo info;
  info.mask = win::kSeeMaskNoCloseProcess | (showErrorDialogs ? 0 : win::kSeeMaskFlagNoUi);
  info.verb = "open";
  info.file = program;
  info.parameters = parameters;
  info.show = win::kSwShowNormal;  // no directory: the command inherits ours
  const common::ErrorOr<common::UniqueKernelHandle> process = os.ShellExecuteExA(info);
  if (!process)
    return false;
  if (!wait)
    return true;

  // A file handed to a program that was already running leaves no process of
  // our own to judge; its preset exit code of 0 stands.
  std::uint32_t exitCode = 0;
  if (*process) {
    os.WaitForSingleObject(process->get(), win::kInfinite);
    // An exit code that cannot be read is no proof of success.
    const common::ErrorOr<std::uint32_t> code = os.GetExitCodeProcess(process->get());
    if (!code)
      return false;
    exitCode = *code;
  }
  return exitCode == 0 || exitCode == win::kErrorSuccessRebootRequired;
}

bool RunCommandList(common::Platform& os, const std::string& moduleDirectory,
                    const SetupDefinition& definition) {
  const common::CodePage cp = os.GetAnsiCodePage();
  const std::string installFolder = GetInstallLocation(os, definition.ProductGUID);
  const std::string shareFolder = GetShareFolder(os, installFolder);
  const std::string definitionFile = DefinitionFilePath(moduleDirectory);

  for (int number = kFirstEntry; number <= kLastEntry; ++number) {
    // Read only when due: a command may rewrite the entries after it.
    std::string command = common::mbcs::Trim(
        cp, os.GetPrivateProfileStringA(kDefinitionSection, CommandKey(number), kEndMarker,
                                        kEntryBufferSize, definitionFile));
    if (command == kEndMarker)
      break;
    if (command.empty())
      return false;

    command = common::mbcs::ReplaceAll(cp, command, kTargetDirPlaceholder, installFolder);
    if (common::mbcs::Find(cp, command, kSharePlaceholder) != common::mbcs::npos) {
      if (shareFolder.empty())
        continue;
      command = common::mbcs::ReplaceAll(cp, command, kSharePlaceholder, shareFolder);
    }

    auto [program, parameters] = common::mbcs::SplitAtFirst(cp, command, '|');
    if (os.PathIsRelativeA(program))
      program.insert(0, moduleDirectory);
    if (!RunCommand(os, program, parameters, true, false))
      return false;
  }
  return true;
}

}  // namespace ambrel

#include "ambrel/command_list.h"

#include <cstdio>

#include "ambrel/product_lookup.h"
#include "platform/win_constants.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace ambrel {
namespace {

constexpr char kVendorFolder[] = "Velmora";
// The longest command, in bytes, that is handed to the shell: the file in
// quotation marks, a blank and the parameters, as the shell puts them
// together. The shell's start of a command keeps its texts in buffers of
// 1,024 characters (Wine's overruns them: a command of 1,000 bytes crashed
// the run, one of 950 ended with 3). A byte of the code page is never less
// than one UTF-16 character, so a command within this length fits.
constexpr std::size_t kLongestShellCommand = 1023;

}  // namespace

std::string CommandKey(int number) {
  char key[32];
  std::snprintf(key, sizeof key, "%s%02d", "ExcecuteFile", number);
  return key;
}

std::string GetShareFolder(platform::Platform& os, const std::string& installFolder) {
  const platform::ErrorOr<std::string> appData =
      os.SHGetSpecialFolderPathA(win::kCsidlCommonAppdata, false);
  if (!appData || appData->empty())
    return std::string();
  const std::size_t lastBackslash =
      text::mbcs::FindLastOf(os.GetAnsiCodePage(), installFolder, "\\");
  const std::string lastPart =
      lastBackslash == text::mbcs::npos ? installFolder : installFolder.substr(lastBackslash + 1);
  return *appData + "\\" + kVendorFolder + "\\" + lastPart;
}

namespace {

// What the log adds to an exit code that speaks of a restart.
std::string RestartNote(std::uint32_t exitCode) {
  if (exitCode == win::kErrorSuccessRebootRequired)
    return " (restart required)";
  if (exitCode == win::kErrorSuccessRestartInitiated)
    return " (the command started a restart)";
  return std::string();
}

void NoteRestart(std::uint32_t exitCode, RestartNotice* restart) {
  if (restart == nullptr)
    return;
  restart->required |= exitCode == win::kErrorSuccessRebootRequired;
  restart->started |= exitCode == win::kErrorSuccessRestartInitiated;
}

}  // namespace

namespace {

// %NAME% of any defined variable in the path of the file to start is
// expanded on the way (by cmd.exe for a batch file, and under Wine by the
// shell for any file), so that a command in the folder "v %OS% w" is looked
// for in "v Windows_NT w" and fails with error 3. Given by its bare name from
// its own folder made the current one, it starts whatever the folder's name
// holds. Its 8.3 name is no way out: a name that is short already ("p%OS%")
// keeps its percent signs, and a volume may have no short names. Blanks, !,
// ^, &, and parentheses start as they are, from our folder.
bool NeedsItsOwnFolder(const text::CodePage& cp, const std::string& program) {
  const std::size_t slash = text::mbcs::FindLastOf(cp, program, "\\/");
  return slash != text::mbcs::npos &&
         text::mbcs::Find(cp, program.substr(0, slash), "%") != text::mbcs::npos;
}

// ShellExecuteExA from the file's own folder; the current folder is ours
// again once the command has started.
platform::ErrorOr<platform::UniqueKernelHandle> StartFromItsFolder(platform::Platform& os,
                                                                   platform::ShellExecuteInfo info,
                                                                   run::RunLog& log) {
  const text::CodePage cp = os.GetAnsiCodePage();
  const std::size_t slash = text::mbcs::FindLastOf(cp, info.file, "\\/");
  const std::string folder = info.file.substr(0, slash == 2 ? 3 : slash);
  const platform::ErrorOr<std::string> ours = os.GetCurrentDirectoryA();
  const platform::Status moved =
      ours ? os.SetCurrentDirectoryA(folder) : platform::Status(platform::WinError{ours.error()});
  if (!moved) {
    log.Write("Its folder cannot be made the current one, " + log.ErrorText(moved.error()) +
              ": started by its full path");
    return os.ShellExecuteExA(info);
  }
  log.Write("Started as " + text::Quoted(info.file.substr(slash + 1)) + " from its own folder " +
            text::Quoted(folder) + ": the percent signs of its path would be expanded");
  info.file = info.file.substr(slash + 1);
  platform::ErrorOr<platform::UniqueKernelHandle> process = os.ShellExecuteExA(info);
  (void)os.SetCurrentDirectoryA(*ours);
  return process;
}

}  // namespace

namespace {

// The command as the shell puts it together: "file" parameters.
std::size_t ShellCommandLength(const std::string& program, const std::string& parameters) {
  return program.size() + 2 + (parameters.empty() ? 0 : 1 + parameters.size());
}

}  // namespace

bool RunCommand(platform::Platform& os, const std::string& program, const std::string& parameters,
                bool wait, bool showErrorDialogs, run::RunLog& log, RestartNotice* restart,
                int show) {
  if (const std::size_t length = ShellCommandLength(program, parameters);
      length > kLongestShellCommand) {
    const std::string why = "the command is " + std::to_string(length) +
                            " bytes long, the shell takes at most " +
                            std::to_string(kLongestShellCommand);
    log.Write("Could not start " + text::Quoted(program) + ": " + why);
    log.NoteCause("could not be started: " + why);
    return false;
  }
  platform::ShellExecuteInfo info;
  info.mask = win::kSeeMaskNoCloseProcess | (showErrorDialogs ? 0 : win::kSeeMaskFlagNoUi);
  info.verb = "open";
  info.file = program;
  info.parameters = parameters;
  info.show = show;  // no directory: the command inherits ours
  const std::uint32_t started = log.Ticks();
  const platform::ErrorOr<platform::UniqueKernelHandle> process =
      NeedsItsOwnFolder(os.GetAnsiCodePage(), program) ? StartFromItsFolder(os, info, log)
                                                       : os.ShellExecuteExA(info);
  if (!process) {
    const std::string error = log.ErrorText(process.error());
    log.Write("Could not start " + text::Quoted(program) + ": " + error);
    log.NoteCause("could not be started: " + error);
    return false;
  }
  if (!wait)
    return true;

  // A file handed to a program that was already running leaves no process of
  // our own to judge; its preset exit code of 0 stands.
  std::uint32_t exitCode = 0;
  if (*process) {
    os.WaitForSingleObject(process->get(), win::kInfinite);
    // An exit code that cannot be read is no proof of success.
    const platform::ErrorOr<std::uint32_t> code = os.GetExitCodeProcess(process->get());
    if (!code) {
      const std::string error = log.ErrorText(code.error());
      log.Write("Its exit code cannot be read, " + error + ": failed");
      log.NoteCause("ended with an exit code that cannot be read, " + error);
      return false;
    }
    exitCode = *code;
  } else {
    log.Write("Handed to a program that was running already: no process to wait for");
  }
  const bool succeeded = exitCode == 0 || exitCode == win::kErrorSuccessRebootRequired;
  NoteRestart(exitCode, restart);
  if (log.enabled()) {
    const std::string verdict = std::string(": ") + (succeeded ? "succeeded" : "failed");
    log.WriteDone("Exit code " + std::to_string(exitCode) + RestartNote(exitCode) + " after " +
                      std::to_string(log.Ticks() - started) + " ms" + verdict,
                  "Would end, as assumed, with exit code " + std::to_string(exitCode) +
                      RestartNote(exitCode) + verdict);
  }
  if (!succeeded)
    log.NoteCause("ended with exit code " + std::to_string(exitCode) + RestartNote(exitCode));
  return succeeded;
}

bool RunCommandList(platform::Platform& os, const std::string& moduleDirectory,
                    const SetupDefinition& definition, run::RunLog& log, RestartNotice* restart,
                    int show) {
  const text::CodePage cp = os.GetAnsiCodePage();
  const platform::ErrorOr<std::string> location =
      GetInstallLocation(os, definition.ProductGUID, log);
  if (!location) {
    log.Write("No command runs: the install folder is not known exactly");
    return false;
  }
  const std::string& installFolder = *location;
  const std::string shareFolder = GetShareFolder(os, installFolder);
  const std::string definitionFile = DefinitionFilePath(moduleDirectory);
  log.Write(std::string(kTargetDirPlaceholder) + " is " + text::Quoted(installFolder));
  log.Write(std::string(kSharePlaceholder) +
            (shareFolder.empty() ? " is not available: entries that use it are skipped"
                                 : " is " + text::Quoted(shareFolder)));

  for (int number = kFirstEntry; number <= kLastEntry; ++number) {
    const std::string key = CommandKey(number);
    // Read only when due: a command may rewrite the entries after it. Read
    // without best fit: a look-alike of the program named is another program.
    const platform::ErrorOr<std::string> exact = os.GetPrivateProfileStringNoBestFit(
        kDefinitionSection, key, kEndMarker, kEntryBufferSize, definitionFile);
    if (!exact) {
      log.WriteCause(key +
                     (exact.error() == win::kErrorNoUnicodeTranslation
                          ? std::string(" ") + text::kNotInCodePage
                          : " cannot be read: " + log.ErrorText(exact.error())) +
                     ": the command cannot start");
      log.Write(key + " failed: the list stops");
      return false;
    }
    const std::string& read = *exact;
    std::string command = text::mbcs::Trim(cp, read);
    if (command == kEndMarker) {
      log.Write(key + ": END or missing, the list ends");
      break;
    }
    if (command.empty()) {
      log.WriteCause(key + ": empty, the list fails");
      return false;
    }
    log.Write(text::SettingStatement(key, read, command, kEndMarker, kEntryBufferSize));

    command = text::mbcs::ReplaceAll(cp, command, kTargetDirPlaceholder, installFolder);
    if (text::mbcs::Find(cp, command, kSharePlaceholder) != text::mbcs::npos) {
      if (shareFolder.empty()) {
        log.Write(key + ": skipped, " + kSharePlaceholder + " is not available");
        continue;
      }
      command = text::mbcs::ReplaceAll(cp, command, kSharePlaceholder, shareFolder);
    }

    auto [program, parameters] = text::mbcs::SplitAtFirst(cp, command, '|');
    if (os.PathIsRelativeA(program))
      program.insert(0, moduleDirectory);
    log.Write(key + ": file " + text::Quoted(program) + ", parameters " + text::Quoted(parameters));
    if (!RunCommand(os, program, parameters, true, false, log, restart, show)) {
      // The command's own cause, named by its key.
      log.NoteCause(key + " " + log.cause());
      log.Write(key + " failed: the list stops");
      return false;
    }
  }
  return true;
}

}  // namespace ambrel

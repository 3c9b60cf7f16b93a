// The model's calls that start processes and wait for them.

#include "model/windows_model.h"

#include "platform/win_constants.h"
#include "platform/windows_names.h"

namespace model {
namespace {

using platform::ProgramOfCommandLine;
using win::kErrorInvalidHandle;
using win::kStillActive;

// %NAME% of a defined variable in the path of a file to start is expanded on
// the way (cmd.exe does it for a batch file, Wine's shell for any file), and
// a file of that other name is looked for.
bool NamesADefinedVariable(const CodePage& cp, const std::string& path,
                           const std::set<std::string>& environment) {
  std::size_t open = text::mbcs::Find(cp, path, "%");
  while (open != text::mbcs::npos) {
    const std::size_t close = text::mbcs::Find(cp, path, "%", open + 1);
    if (close == text::mbcs::npos)
      return false;
    if (environment.count(FoldCase(cp, path.substr(open + 1, close - open - 1))) != 0)
      return true;
    open = close;
  }
  return false;
}

}  // namespace

platform::ErrorOr<platform::UniqueKernelHandle> WindowsModel::MakeShellExecuteExA(
    const platform::ShellExecuteInfo& info) {
  if (const auto error = Enter(Op::kShellExecuteExA))
    return *error;
  const CodePage& cp = locale.codePage;
  // A quote in the name: the shell starts the file before it, a batch file
  // through cmd.exe, which finds none of the whole name.
  const std::string named = platform::FileBeforeQuote(info.file);
  if (named.empty() || platform::HoldsCharacterNoNameHolds(cp, named))
    return platform::WinError{win::kErrorInvalidName};
  if (NamesADefinedVariable(cp, named, processes.environment))
    return platform::WinError{win::kErrorPathNotFound};
  // A bare name is found in the current folder.
  const bool bare = text::mbcs::FindLastOf(cp, named, "\\/:") == text::mbcs::npos;
  const std::string file = bare ? files.currentDirectory + "\\" + named : named;
  if (named != info.file) {
    const auto entry = files.entries.find(Key(file));
    if (entry == files.entries.end() || entry->second.folder)
      return platform::WinError{win::kErrorInvalidName};
  }
  if (named != info.file && platform::IsBatchFileName(named)) {
    ProgramScript cmd;
    cmd.exitCode = platform::kCmdCommandNotFound;
    if ((info.mask & win::kSeeMaskNoCloseProcess) != 0)
      return platform::UniqueKernelHandle(*this, OpenProcessObject(cmd));
    return platform::UniqueKernelHandle();
  }
  const auto found = processes.scripts.find(Key(file));
  std::optional<ProgramScript> other;
  if (found == processes.scripts.end() && processes.unscripted)
    other = processes.unscripted(file);
  if (found == processes.scripts.end() && !other)
    return platform::WinError{win::kErrorFileNotFound};
  // A copy: onStart may change the scripts.
  const ProgramScript script = other ? *other : found->second;
  if (script.start == ProgramScript::Start::kFailsToStart)
    return platform::WinError{script.startError};
  if (script.onStart)
    script.onStart();
  // The shell fills hProcess only when asked to keep it open.
  if (script.start == ProgramScript::Start::kRuns &&
      (info.mask & win::kSeeMaskNoCloseProcess) != 0) {
    return platform::UniqueKernelHandle(*this, OpenProcessObject(script));
  }
  return platform::UniqueKernelHandle();
}

std::uint32_t WindowsModel::MakeWaitForSingleObject(KernelHandle handle,
                                                    std::uint32_t milliseconds) {
  if (Enter(Op::kWaitForSingleObject))
    return win::kWaitFailed;
  const auto open = kernel.open.find(handle);
  if (open == kernel.open.end())
    return win::kWaitFailed;
  if (milliseconds != win::kInfinite && open->second.runningWaits > 0) {
    --open->second.runningWaits;
    return win::kWaitTimeout;
  }
  open->second.runningWaits = 0;  // a wait that returns has seen the process end
  return win::kWaitObject0;
}

platform::ErrorOr<std::uint32_t> WindowsModel::MakeGetExitCodeProcess(KernelHandle process) {
  if (const auto error = Enter(Op::kGetExitCodeProcess))
    return *error;
  const auto open = kernel.open.find(process);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kProcess)
    return platform::WinError{kErrorInvalidHandle};
  // A process not yet seen to end, after a failed wait say, is still running.
  if (open->second.runningWaits > 0)
    return kStillActive;
  return open->second.exitCode;
}

platform::Status WindowsModel::MakeCloseHandle(KernelHandle handle) {
  const auto error = Enter(Op::kCloseHandle);
  const auto open = kernel.open.find(handle);
  if (open == kernel.open.end()) {
    ++kernel.badCloses;
    return platform::WinError{kErrorInvalidHandle};
  }
  const KernelObject closed = open->second;
  kernel.open.erase(open);
  if (closed.deleteOnClose)
    files.entries.erase(closed.fileKey);
  if (error)
    return *error;
  return platform::Success();
}

KernelHandle WindowsModel::OpenProcessObject(const ProgramScript& script) {
  const KernelHandle handle{NextHandleValue()};
  KernelObject process{KernelObject::Kind::kProcess, std::string(), FileHolder{0, 0},
                       script.exitCode};
  process.runningWaits = script.runningWaits;
  kernel.open[handle] = process;
  return handle;
}

platform::ErrorOr<platform::ProcessHandles> WindowsModel::MakeCreateProcessA(
    const std::string& commandLine, bool /*inheritHandles*/, std::uint32_t /*creationFlags*/,
    const platform::StartupInfo& /*startup*/) {
  if (const auto error = Enter(Op::kCreateProcessA))
    return *error;
  const auto found = processes.scripts.find(Key(ProgramOfCommandLine(commandLine)));
  if (found == processes.scripts.end())
    return platform::WinError{win::kErrorFileNotFound};
  if (found->second.start == ProgramScript::Start::kFailsToStart)
    return platform::WinError{found->second.startError};
  const ProgramScript script = found->second;
  if (script.onStart)
    script.onStart();
  platform::ProcessHandles handles;
  handles.process = platform::UniqueKernelHandle(*this, OpenProcessObject(script));
  const KernelHandle thread{NextHandleValue()};
  kernel.open[thread] = KernelObject{KernelObject::Kind::kThread, std::string(), FileHolder{0, 0}};
  handles.thread = platform::UniqueKernelHandle(*this, thread);
  return handles;
}

}  // namespace model

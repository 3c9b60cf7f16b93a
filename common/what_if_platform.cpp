/*
 * Lets a program go through its steps while the changes it asks for are logged instead of made.
 * Reads go to real_; steps that would change something are reported through Plan, PlanChange or
 * PlanNewFile and then answered as if they had worked, or with the error that a file in the way
 * would cause. Where the caller expects a file, process or created key, it gets a number from
 * StandIn(), and the methods that take such handles either test IsStandIn first or ignore the
 * handle, so that the number does not reach the real system. Copy, move and delete share
 * plannedFiles_ and changes_, which keep a file made by the plan from being counted twice.
 */
#include "common/what_if_platform.h"

#include <cstdio>

#include "common/win_constants.h"

namespace common {
namespace {

constexpr std::uint32_t kErrorInvalidHandle = 6;
// Every right that lets a handle change a file: write and append data,
// attributes, extended attributes, delete, access list, owner, or all.
constexpr std::uint32_t kFileChangingAccess =
    win::kGenericWrite | 0x10000000u /* GENERIC_ALL */ | 0x2u /* FILE_WRITE_DATA */ |
    win::kFileAppendData | 0x10u /* FILE_WRITE_EA */ | 0x100u /* FILE_WRITE_ATTRIBUTES */ |
    0x10000u /* DELETE */ | win::kWriteDac | 0x80000u /* WRITE_OWNER */;

// The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator and so fits the buffer; 32
// becomes 0x20.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string RegistryPath(const std::string& subKey) {
  return "HKEY_LOCAL_MACHINE\\" + subKey;
}

}  // namespace

// ---------------------------------------------------------------- reads, passed through

std::string WhatIfPlatform::GetCommandLineA() {
  return real_.GetCommandLineA();
}
ModuleHandle WhatIfPlatform::GetModuleHandleA() {
  return real_.GetModuleHandleA();
}
ErrorOr<std::string> WhatIfPlatform::GetModuleFileNameA(std::uint32_t bufferChars) {
  return real_.GetModuleFileNameA(bufferChars);
}
ErrorOr<std::string> WhatIfPlatform::GetModuleFileNameNoBestFit(std::uint32_t bufferChars) {
  return real_.GetModuleFileNameNoBestFit(bufferChars);
}
void WhatIfPlatform::WriteStdout(const std::string& bytes) {
  real_.WriteStdout(bytes);
}
void WhatIfPlatform::WriteStderr(const std::string& bytes) {
  real_.WriteStderr(bytes);
}
std::uint16_t WhatIfPlatform::GetThreadUILanguage() {
  return real_.GetThreadUILanguage();
}
ErrorOr<std::string> WhatIfPlatform::LoadStringA(ModuleHandle module, std::uint32_t id,
                                                 std::uint16_t language) {
  return real_.LoadStringA(module, id, language);
}
ErrorOr<std::string> WhatIfPlatform::GetConsoleTitleA(std::uint32_t bufferSize) {
  return real_.GetConsoleTitleA(bufferSize);
}
ErrorOr<std::uint32_t> WhatIfPlatform::GetConsoleProcessList() {
  return real_.GetConsoleProcessList();
}
WindowHandle WhatIfPlatform::FindWindowA(const std::optional<std::string>& className,
                                         const std::string& windowName) {
  return real_.FindWindowA(className, windowName);
}
std::uint32_t WhatIfPlatform::GetTickCount() {
  return real_.GetTickCount();
}
std::uint32_t WhatIfPlatform::GetCurrentProcessId() {
  return real_.GetCurrentProcessId();
}
// The pause is a real one, so a loop that polls with Sleep keeps its pace in a what-if run.
void WhatIfPlatform::Sleep(std::uint32_t milliseconds) {
  real_.Sleep(milliseconds);
}
WindowStationHandle WhatIfPlatform::GetProcessWindowStation() {
  return real_.GetProcessWindowStation();
}
ErrorOr<std::uint32_t> WhatIfPlatform::GetUserObjectInformationA(WindowStationHandle object) {
  return real_.GetUserObjectInformationA(object);
}
std::uint32_t WhatIfPlatform::GetSystemDefaultLCID() {
  return real_.GetSystemDefaultLCID();
}
CodePage WhatIfPlatform::GetAnsiCodePage() {
  return real_.GetAnsiCodePage();
}
std::string WhatIfPlatform::GetPrivateProfileStringA(const std::string& section,
                                                     const std::string& key,
                                                     const std::string& defaultValue,
                                                     std::uint32_t bufferSize,
                                                     const std::string& path) {
  return real_.GetPrivateProfileStringA(section, key, defaultValue, bufferSize, path);
}
// Opening a key changes nothing, whatever rights it asks for.
ErrorOr<UniqueRegKey> WhatIfPlatform::RegOpenKeyExA(RegRoot root, const std::string& subKey,
                                                    std::uint32_t options,
                                                    std::uint32_t samDesired) {
  return real_.RegOpenKeyExA(root, subKey, options, samDesired);
}
ErrorOr<RegValueInfo> WhatIfPlatform::RegQueryValueExA(RegKeyHandle key,
                                                       const std::string& valueName, bool wantType,
                                                       unsigned char* data,
                                                       std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return WinError{win::kErrorFileNotFound};  // a key just "created" holds no values
  return real_.RegQueryValueExA(key, valueName, wantType, data, dataSize);
}
ErrorOr<RegValueInfo> WhatIfPlatform::RegQueryValueExNoBestFit(RegKeyHandle key,
                                                               const std::string& valueName,
                                                               bool wantType, unsigned char* data,
                                                               std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return WinError{win::kErrorFileNotFound};
  return real_.RegQueryValueExNoBestFit(key, valueName, wantType, data, dataSize);
}
ErrorOr<FindFirstResult> WhatIfPlatform::FindFirstFileA(const std::string& pattern) {
  return real_.FindFirstFileA(pattern);
}
ErrorOr<FindData> WhatIfPlatform::FindNextFileA(FindHandle search) {
  return real_.FindNextFileA(search);
}
Status WhatIfPlatform::FindClose(FindHandle search) {
  return real_.FindClose(search);
}
// The answer describes the disk as it is now: a file the plan has copied or moved is not there
// yet.
bool WhatIfPlatform::PathFileExistsA(const std::string& path) {
  return real_.PathFileExistsA(path);
}
bool WhatIfPlatform::PathIsRelativeA(const std::string& path) {
  return real_.PathIsRelativeA(path);
}
ErrorOr<FileInformation> WhatIfPlatform::GetFileInformationByHandle(KernelHandle file) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.GetFileInformationByHandle(file);
}
ErrorOr<std::uint32_t> WhatIfPlatform::ReadFile(KernelHandle file, unsigned char* buffer,
                                                std::uint32_t size) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.ReadFile(file, buffer, size);
}
ErrorOr<std::uint64_t> WhatIfPlatform::GetFileTime(KernelHandle file) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.GetFileTime(file);
}
ErrorOr<std::uint32_t> WhatIfPlatform::GetFileAttributesA(const std::string& path) {
  return real_.GetFileAttributesA(path);
}
ErrorOr<FileAttributeData> WhatIfPlatform::GetFileAttributesExA(const std::string& path) {
  return real_.GetFileAttributesExA(path);
}
Status WhatIfPlatform::_access(const std::string& path, int mode) {
  return real_._access(path, mode);
}
// Asked not to create the folder, the shell only looks it up.
ErrorOr<std::string> WhatIfPlatform::SHGetSpecialFolderPathA(int csidl, bool create) {
  // Only the wish to create is logged. The lookup below then runs with false in place of the
  // caller's flag, so the caller gets the real result of looking the folder up.
  if (create)
    Plan("would create the special folder " + std::to_string(csidl) + " if it is missing");
  return real_.SHGetSpecialFolderPathA(csidl, false);
}
std::optional<WindowMessage> WhatIfPlatform::PeekMessageA(WindowHandle window, std::uint32_t first,
                                                          std::uint32_t last,
                                                          std::uint32_t removeFlags) {
  // This works on the real message queue, so a removal flag does take the message out; windows of
  // the process go on being served while it plans.
  return real_.PeekMessageA(window, first, last, removeFlags);
}
std::intptr_t WhatIfPlatform::DispatchMessageA(const WindowMessage& message) {
  return real_.DispatchMessageA(message);
}
LocalTime WhatIfPlatform::GetLocalTime() {
  return real_.GetLocalTime();
}
ErrorOr<std::string> WhatIfPlatform::FormatMessageA(std::uint32_t error) {
  return real_.FormatMessageA(error);
}
ErrorOr<std::string> WhatIfPlatform::AnsiToUtf8(const std::string& text) {
  return real_.AnsiToUtf8(text);
}
// A lock lasts only as long as its handle: nothing stays of it.
Status WhatIfPlatform::LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return Success();
  return real_.LockFileEx(file, offset, length);
}
Status WhatIfPlatform::UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  // The test must match the one in LockFileEx: a lock that was only pretended must not be released
  // on the real system.
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return Success();
  return real_.UnlockFileEx(file, offset, length);
}

// ---------------------------------------------------------------- the screen, left as it is

// The report is read on the console: it stays as it is, title and all.
Status WhatIfPlatform::SetConsoleTitleA(const std::string& /*title*/) {
  // Success is reported although the title stays, so a later GetConsoleTitleA still returns the
  // old one.
  return Success();
}
// For a real window the call is swallowed and answered with true, which in Windows means that the
// window was visible before.
bool WhatIfPlatform::ShowWindow(WindowHandle window, int showCommand) {
  if (window == WindowHandle{})
    return real_.ShowWindow(window, showCommand);  // no window: nothing to change
  return true;
}
// No box opens, so the run does not stop to wait for a click. The answer is 1 whatever buttons the
// type asks for, so a question with Yes and No gets neither of its own answers.
ErrorOr<int> WhatIfPlatform::MessageBoxA(WindowHandle /*owner*/, const std::string& text,
                                         const std::string& /*caption*/, std::uint32_t /*type*/) {
  Plan("would show the message " + Quoted(text));
  return 1;  // IDOK
}

// ---------------------------------------------------------------- changes, planned

Status WhatIfPlatform::CopyFileA(const std::string& source, const std::string& destination,
                                 bool failIfExists) {
  // A copy that may not replace fails here as it would in the real run: the
  // file in its way is there to be read.
  if (failIfExists && real_.PathFileExistsA(destination)) {
    // This is only a Plan entry, not a change, because the real copy would leave the machine as it
    // is too.
    Plan("would not copy " + Quoted(source) + ": " + Quoted(destination) + " is there already");
    return WinError{win::kErrorFileExists};
  }
  // A copy that may not replace has already returned if the destination exists, so from here on an
  // existing destination means a replacement.
  const bool replaces = !failIfExists && real_.PathFileExistsA(destination);
  const std::string step = "would copy " + Quoted(source) + " to " + Quoted(destination) +
                           (replaces ? ", replacing the file there" : "");
  // A copy carries size and time: over a file of the same it leaves the
  // machine as it is.
  if (replaces && IsSameFile(source, destination))
    Plan(step + " (the same size and time: no change)");
  else
    PlanNewFile(destination, step);
  return Success();
}

// Compares size and last write time and does not read the contents. If either file's attributes
// cannot be read the answer is false, so the copy is reported as a change. Two files of 1000 bytes
// with different times are not the same here.
bool WhatIfPlatform::IsSameFile(const std::string& source, const std::string& destination) {
  const ErrorOr<FileAttributeData> from = real_.GetFileAttributesExA(source);
  const ErrorOr<FileAttributeData> to = real_.GetFileAttributesExA(destination);
  return from && to && from->size == to->size && from->lastWriteTime == to->lastWriteTime;
}

ErrorOr<UniqueKernelHandle> WhatIfPlatform::CreateFileA(const std::string& path,
                                                        std::uint32_t desiredAccess,
                                                        std::uint32_t shareMode,
                                                        std::uint32_t creationDisposition,
                                                        std::uint32_t flagsAndAttributes) {
  // Both halves are needed. Read access with OPEN_EXISTING goes to the real system, but read
  // access with OPEN_ALWAYS could create the file and is therefore planned. FILE_WRITE_ATTRIBUTES
  // alone, 0x100, is in the mask and also counts as changing.
  const bool changes =
      (desiredAccess & kFileChangingAccess) != 0 || creationDisposition != win::kOpenExisting;
  if (!changes)
    return real_.CreateFileA(path, desiredAccess, shareMode, creationDisposition,
                             flagsAndAttributes);
  // A file that is gone when closed is a lock between runs, not a change.
  if ((flagsAndAttributes & win::kFileFlagDeleteOnClose) != 0) {
    Plan("would hold " + Quoted(path) + " while it works, gone when closed");
  } else {
    PlanNewFile(path, "would open " + Quoted(path) + " to write it");
  }
  return UniqueKernelHandle(*this, KernelHandle{StandIn()});
}

// Without the replace flag an existing target on the real disk makes the move fail. Otherwise the
// move is planned, and how it counts depends on whether the plan itself made the file being moved.
Status WhatIfPlatform::MoveFileExA(const std::string& existing, const std::string& newName,
                                   std::uint32_t flags) {
  // A move that may not replace fails as in the real run: the file in its
  // way is there to be read.
  if ((flags & win::kMovefileReplaceExisting) == 0 && real_.PathFileExistsA(newName)) {
    Plan("would not move " + Quoted(existing) + ": " + Quoted(newName) + " is there already");
    return WinError{win::kErrorAlreadyExists};
  }
  const std::string step = "would move " + Quoted(existing) + " to " + Quoted(newName);
  // The entry follows the file to its new name. If the plan copies a.tmp and moves it to a.exe,
  // that stays one change, and a later delete of a.exe finds the entry and takes the change back.
  if (plannedFiles_.erase(existing) != 0) {
    plannedFiles_.insert(newName);
    Plan(step);  // counted when the plan made it
  } else {
    PlanChange(step);
  }
  return Success();
}

Status WhatIfPlatform::DeleteFileA(const std::string& path) {
  // A file the plan made and then deletes leaves nothing behind: a count of 1 goes back to 0. The
  // entry is erased in the same step, so a second delete of that path cannot lower the count
  // again. Any other path counts as a change, without a look at the disk.
  if (plannedFiles_.erase(path) != 0) {
    --changes_;
    Plan("would delete " + Quoted(path) + ", which this run made: no change");
  } else {
    PlanChange("would delete " + Quoted(path));
  }
  return Success();
}

// Only done just before a copy over the file, which sets the attributes
// anew: whether anything changes is the copy's to say.
Status WhatIfPlatform::SetFileAttributesA(const std::string& path, std::uint32_t attributes) {
  Plan("would set the attributes of " + Quoted(path) + " to " + Hex(attributes));
  return Success();
}

Status WhatIfPlatform::_mkdir(const std::string& path) {
  PlanChange("would create the folder " + Quoted(path));
  return Success();
}

// The handle is ignored, so no bytes reach a file whichever handle is passed. This is not counted,
// because opening the file to write it was already reported. The log must write through the real
// platform and not through this one, since Plan reports to the log and would otherwise end up here
// again.
Status WhatIfPlatform::WriteFile(KernelHandle /*file*/, const std::string& bytes) {
  Plan("would write " + std::to_string(bytes.size()) + " bytes");
  return Success();
}

ErrorOr<UniqueRegKey> WhatIfPlatform::RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                                      std::uint32_t /*options*/,
                                                      std::uint32_t /*samDesired*/) {
  // The probe asks for read access only, and its key is a temporary that is gone after this
  // statement. An open that fails for whatever reason, also for lack of rights, is reported as a
  // key to be created.
  const bool exists = real_.RegOpenKeyExA(root, subKey, 0, win::kKeyRead).ok();
  if (exists)
    Plan("would open the key " + RegistryPath(subKey) + ", which exists already");
  else
    PlanChange("would create the key " + RegistryPath(subKey));
  return UniqueRegKey(*this, RegKeyHandle{StandIn()});
}

Status WhatIfPlatform::RegSetKeySecurity(RegKeyHandle /*key*/, std::uint32_t securityInformation,
                                         const DaclSecurityDescriptor& descriptor) {
  // The key is ignored because RegOpenKeyExA hands out real keys, even with write rights: passing
  // one on would replace its security for real. Three entries and the information value 4 read as
  // "information 0x4" and "3 access entries".
  PlanChange("would replace the key's security (information " + Hex(securityInformation) +
             ") with " + std::to_string(descriptor.entries.size()) + " access entries");
  return Success();
}

Status WhatIfPlatform::RegCloseKey(RegKeyHandle key) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return Success();
  return real_.RegCloseKey(key);
}

// The verb goes into the sentence as it is, so the verb open gives "would open". A missing file
// only adds a remark: the call still succeeds, so that the plan can show the steps that follow.
ErrorOr<UniqueKernelHandle> WhatIfPlatform::ShellExecuteExA(const ShellExecuteInfo& info) {
  std::string step = "would " + info.verb + " " + Quoted(info.file) + " with the parameters " +
                     Quoted(info.parameters);
  if (!real_.PathFileExistsA(info.file))
    step += " (no such file on this machine: the real start would fail)";
  // What a command does cannot be seen: it always counts.
  PlanChange(step);
  // The command counts as having run and ended with 0.
  if ((info.mask & win::kSeeMaskNoCloseProcess) == 0)
    return UniqueKernelHandle();
  return UniqueKernelHandle(*this, KernelHandle{StandIn()});
}

ErrorOr<ProcessHandles> WhatIfPlatform::CreateProcessA(const std::string& commandLine,
                                                       bool /*inheritHandles*/,
                                                       std::uint32_t /*creationFlags*/,
                                                       const StartupInfo& /*startup*/) {
  // Only the host's updater is started so: it brings the host in line with
  // what is installed, and is no change of its own.
  Plan("would start " + commandLine);
  return ProcessHandles{UniqueKernelHandle(*this, KernelHandle{StandIn()}),
                        UniqueKernelHandle(*this, KernelHandle{StandIn()})};
}

std::uint32_t WhatIfPlatform::WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
  // The wait ends at once whatever the timeout, so a loop that waits for a planned process leaves
  // on its first pass.
  if (IsStandIn(static_cast<std::uintptr_t>(handle)))
    return win::kWaitObject0;  // a process that was never started has ended
  return real_.WaitForSingleObject(handle, milliseconds);
}

ErrorOr<std::uint32_t> WhatIfPlatform::GetExitCodeProcess(KernelHandle process) {
  // Together with the finished wait, exit code 0 sends the caller down its success path, and the
  // plan goes on to the steps after the command.
  if (IsStandIn(static_cast<std::uintptr_t>(process)))
    return 0u;
  return real_.GetExitCodeProcess(process);
}

Status WhatIfPlatform::CloseHandle(KernelHandle handle) {
  if (IsStandIn(static_cast<std::uintptr_t>(handle)))
    return Success();
  return real_.CloseHandle(handle);
}

}  // namespace common

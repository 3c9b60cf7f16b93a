// The platform of a what-if run: every check and read goes to the real
// machine, every call that would change it is written to the run log as a
// step of the plan instead and laid over what the reads show, so that a
// later read sees the planned state. A change that a read shows Windows
// would refuse (a missing folder or program, a file in a folder's place, a
// read-only or existing destination, a name no file can have) is refused
// with the error the real call gives; the rest is answered with success.
// The logic runs unchanged on it, so the plan is the real logic's. It counts
// the planned steps that would leave the machine different from now.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/proxy_platform.h"
#include "run/run_log.h"
#include "whatif/planned_files.h"

namespace common {

class WhatIfPlatform final : public ProxyPlatform {
 public:
  // `plan` receives one statement per change the run would make, and speaks
  // of the changes the logic reports as planned ones.
  WhatIfPlatform(Platform& real, RunLog& plan)
      : ProxyPlatform(real), real_(real), plan_(plan), files_(real) {
    plan_.SpeakOfPlans();
  }

  // What the real run changes: each file or folder that it leaves other
  // than it was (there or not, a folder or a file, its size, time or
  // attributes, or written to), each key to create, access list to replace
  // and command to run. A copy over the same size and time, a file the run
  // makes and removes again, and the updater's start are no change.
  std::uint32_t changes() const;

  ErrorOr<int> MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                           std::uint32_t type) override;
  Status SetConsoleTitleA(const std::string& title) override;
  bool ShowWindow(WindowHandle window, int showCommand) override;
  ErrorOr<RegValueInfo> RegQueryValueExA(RegKeyHandle key, const std::string& valueName,
                                         bool wantType, unsigned char* data,
                                         std::uint32_t dataSize) override;
  ErrorOr<RegValueInfo> RegQueryValueExNoBestFit(RegKeyHandle key, const std::string& valueName,
                                                 bool wantType, unsigned char* data,
                                                 std::uint32_t dataSize) override;
  Status RegCloseKey(RegKeyHandle key) override;
  ErrorOr<UniqueRegKey> RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                        std::uint32_t options, std::uint32_t samDesired) override;
  Status RegSetKeySecurity(RegKeyHandle key, std::uint32_t securityInformation,
                           const DaclSecurityDescriptor& descriptor) override;
  Status RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t type,
                        const std::string& bytes) override;
  Status RegDeleteValueA(RegKeyHandle key, const std::string& valueName) override;
  ErrorOr<FindFirstResult> FindFirstFileA(const std::string& pattern) override;
  bool PathFileExistsA(const std::string& path) override;
  Status CopyFileA(const std::string& source, const std::string& destination,
                   bool failIfExists) override;
  ErrorOr<UniqueKernelHandle> CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                          std::uint32_t shareMode,
                                          std::uint32_t creationDisposition,
                                          std::uint32_t flagsAndAttributes) override;
  ErrorOr<FileInformation> GetFileInformationByHandle(KernelHandle file) override;
  ErrorOr<std::string> GetFinalPathNameByHandleA(KernelHandle file) override;
  Status SetFileDispositionInfo(KernelHandle file, bool deleteFile) override;
  ErrorOr<std::uint32_t> ReadFile(KernelHandle file, unsigned char* buffer,
                                  std::uint32_t size) override;
  ErrorOr<std::uint64_t> GetFileTime(KernelHandle file) override;
  ErrorOr<std::uint32_t> GetFileAttributesA(const std::string& path) override;
  ErrorOr<FileAttributeData> GetFileAttributesExA(const std::string& path) override;
  Status SetFileAttributesA(const std::string& path, std::uint32_t attributes) override;
  Status MoveFileExA(const std::string& existing, const std::string& newName,
                     std::uint32_t flags) override;
  Status DeleteFileA(const std::string& path) override;
  Status RemoveDirectoryA(const std::string& path) override;
  Status _access(const std::string& path, int mode) override;
  Status _mkdir(const std::string& path) override;
  ErrorOr<std::string> SHGetSpecialFolderPathA(int csidl, bool create) override;
  ErrorOr<UniqueKernelHandle> ShellExecuteExA(const ShellExecuteInfo& info) override;
  std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) override;
  ErrorOr<std::uint32_t> GetExitCodeProcess(KernelHandle process) override;
  Status CloseHandle(KernelHandle handle) override;
  ErrorOr<ProcessHandles> CreateProcessA(const std::string& commandLine, bool inheritHandles,
                                         std::uint32_t creationFlags,
                                         const StartupInfo& startup) override;
  Status WriteFile(KernelHandle file, const std::string& bytes) override;
  Status LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override;
  Status UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override;

 private:
  // A handle of its own for what would have been opened or started: an odd
  // value far up, which no handle of the system is (those are multiples of 4).
  std::uintptr_t StandIn() {
    nextStandIn_ += 2;
    standIns_.insert(nextStandIn_);
    return nextStandIn_;
  }
  bool IsStandIn(std::uintptr_t value) const { return standIns_.count(value) != 0; }
  void Plan(const std::string& step) { plan_.Write("What-if: " + step); }
  void PlanChange(const std::string& step) {
    ++changes_;
    Plan(step);
  }
  // Keeps the path's state before the plan first changes it, to tell at the
  // end whether the run leaves it different; `written` a file the run
  // writes into, which is different whatever its size and time.
  void Touch(const std::string& path, bool written = false);
  bool IsSameFile(const PathState& source, const PathState& destination) const;
  // A file the plan makes: moved on or deleted again by the same run, it is
  // no further change.
  void PlanNewFile(const std::string& path, const std::string& step) {
    plannedFiles_.insert(files_.Key(path));
    Plan(step);
  }
  // A change the real call would refuse, as it would: planned as not made.
  WinError Refuse(const std::string& step, const std::string& why, std::uint32_t error) {
    Plan("would not " + step + ": " + why);
    return WinError{error};
  }
  // A handle for a file only the plan has, answering for its size and time.
  UniqueKernelHandle StandInFile(const FileAttributeData& data, const std::string& path) {
    const std::uintptr_t value = StandIn();
    standInFiles_[value] = data;
    standInPaths_[value] = path;
    return UniqueKernelHandle(*this, KernelHandle{value});
  }
  ErrorOr<UniqueKernelHandle> OpenPlanned(const PathState& planned, const std::string& path,
                                          std::uint32_t flags);
  ErrorOr<UniqueKernelHandle> PlanOpenToChange(const std::string& path, std::uint32_t desiredAccess,
                                               std::uint32_t creationDisposition,
                                               std::uint32_t flagsAndAttributes);

  Platform& real_;
  RunLog& plan_;
  std::uintptr_t nextStandIn_ = 0x7FFF0001;
  std::set<std::uintptr_t> standIns_;
  PlannedFiles files_;
  std::map<std::uintptr_t, FileAttributeData> standInFiles_;
  std::map<std::uintptr_t, std::string> standInPaths_;
  std::set<std::string> plannedFiles_;  // by PlannedFiles::Key
  // Files of the machine the plan moved aside, by their new key: where
  // they came from and what they were, for the plan to say what a copy
  // back in their place and their removal come to.
  struct MovedAside {
    std::string fromKey;
    FileAttributeData data;
  };
  std::map<std::string, MovedAside> movedAside_;
  struct TouchedPath {
    std::string path;
    PathState before;
    bool written = false;
  };
  std::map<std::string, TouchedPath> touched_;  // by PlannedFiles::Key
  std::uint32_t changes_ = 0;                   // of keys, values, access lists and commands
};

}  // namespace common

// An in-memory Windows that is the host an author describes: the package
// folder as the program's own folder, the settings files as the profile
// calls read them, the host's uninstall entry, and a system locale.
//
// What no description can tell (how a command ends, whether a folder is
// writable) goes the way of a working machine: commands that start end
// with 0, copies and keys succeed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "packcheck/host_description.h"
#include "packcheck/ini_file.h"
#include "packcheck/package_folder.h"

namespace packcheck {

// After construction only shown_, searches_ and nextHandle_ change; every other answer depends on
// the description and the package folder alone, so repeated questions get the same reply. Nothing
// is locked, so one object serves one thread. Use a new object for each predicted run, since shown
// messages pile up and are never cleared.
class DescribedHost : public common::Platform {
 public:
  // The program name does more than label the run: it ends the module path, forms the whole
  // command line and selects the string table.
  DescribedHost(const HostDescription& host, const PackageFolder& folder, std::string programName);

  // The program's own folder, with its trailing backslash.
  static constexpr const char* kModuleDirectory = "C:\\Package\\";

  // Converts UTF-8 text to the bytes a program on this host sees: the
  // characters the code page holds keep distinct bytes of the right
  // length, the others become '?'.
  std::string AnsiText(const std::string& utf8) const;

  // The texts of the message boxes the program showed, in order, in UTF-8.
  std::vector<std::string> ShownMessages() const;

  std::string GetCommandLineA() override;
  common::ModuleHandle GetModuleHandleA() override;
  common::ErrorOr<std::string> GetModuleFileNameA(std::uint32_t bufferChars) override;
  // The same answer as GetModuleFileNameA, since the program name is used as given and no
  // conversion could alter it.
  common::ErrorOr<std::string> GetModuleFileNameNoBestFit(std::uint32_t bufferChars) override;
  // Output to both streams is dropped; what a run tells its user is gathered from message boxes
  // alone.
  void WriteStdout(const std::string& bytes) override;
  void WriteStderr(const std::string& bytes) override;
  common::WindowStationHandle GetProcessWindowStation() override;
  // Reports a visible station whichever handle is passed, so a program that asks before showing a
  // box goes on to show it.
  common::ErrorOr<std::uint32_t> GetUserObjectInformationA(
      common::WindowStationHandle object) override;
  // Fails, like the other calls on file handles, because CreateFileA never hands one out.
  common::Status LockFileEx(common::KernelHandle file, std::uint64_t offset,
                            std::uint64_t length) override;
  common::Status UnlockFileEx(common::KernelHandle file, std::uint64_t offset,
                              std::uint64_t length) override;
  std::uint16_t GetThreadUILanguage() override;
  // The module is ignored. The text comes back in the host's code page, so a Japanese text on a
  // host that cannot hold it arrives as question marks.
  common::ErrorOr<std::string> LoadStringA(common::ModuleHandle module, std::uint32_t id,
                                           std::uint16_t language) override;
  // Only the text is recorded; the caption, owner and type are dropped.
  common::ErrorOr<int> MessageBoxA(common::WindowHandle owner, const std::string& text,
                                   const std::string& caption, std::uint32_t type) override;
  // Together with GetConsoleProcessList this presents a process without a console: both fail with
  // an invalid handle, although setting a title succeeds.
  common::ErrorOr<std::string> GetConsoleTitleA(std::uint32_t bufferSize) override;
  common::Status SetConsoleTitleA(const std::string& title) override;
  common::ErrorOr<std::uint32_t> GetConsoleProcessList() override;
  // Returns an empty handle for every name, so no other running copy of the program is ever found.
  common::WindowHandle FindWindowA(const std::optional<std::string>& className,
                                   const std::string& windowName) override;
  bool ShowWindow(common::WindowHandle window, int showCommand) override;
  std::uint32_t GetTickCount() override;
  std::uint32_t GetCurrentProcessId() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetSystemDefaultLCID() override;
  common::CodePage GetAnsiCodePage() override;
  // Loads the settings file again at each call and keeps no copy.
  std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::uint32_t bufferSize,
                                       const std::string& path) override;
  common::ErrorOr<common::UniqueRegKey> RegOpenKeyExA(common::RegRoot root,
                                                      const std::string& subKey,
                                                      std::uint32_t options,
                                                      std::uint32_t samDesired) override;
  // Meant to be called twice, first with a null buffer for the size and then with one that large.
  // The type is always reported as a string, whether or not wantType is set.
  common::ErrorOr<common::RegValueInfo> RegQueryValueExA(common::RegKeyHandle key,
                                                         const std::string& valueName,
                                                         bool wantType, unsigned char* data,
                                                         std::uint32_t dataSize) override;
  common::ErrorOr<common::RegValueInfo> RegQueryValueExNoBestFit(common::RegKeyHandle key,
                                                                 const std::string& valueName,
                                                                 bool wantType, unsigned char* data,
                                                                 std::uint32_t dataSize) override;
  common::Status RegCloseKey(common::RegKeyHandle key) override;
  // Succeeds for every name but stores nothing. Opening the same key later with RegOpenKeyExA
  // still fails unless it is the uninstall entry.
  common::ErrorOr<common::UniqueRegKey> RegCreateKeyExA(common::RegRoot root,
                                                        const std::string& subKey,
                                                        std::uint32_t options,
                                                        std::uint32_t samDesired) override;
  common::Status RegSetKeySecurity(common::RegKeyHandle key, std::uint32_t securityInformation,
                                   const common::DaclSecurityDescriptor& descriptor) override;
  // Distinguishes two failures: path not found when the folder is outside the package or missing
  // from it, and file not found when the folder is there but nothing in it fits the mask.
  common::ErrorOr<common::FindFirstResult> FindFirstFileA(const std::string& pattern) override;
  // Hands out one stored match and removes it, so the matches come in the order in which the
  // folder listed them.
  common::ErrorOr<common::FindData> FindNextFileA(common::FindHandle search) override;
  // Drops the matches not yet read. It succeeds for an unknown handle too.
  common::Status FindClose(common::FindHandle search) override;
  bool PathFileExistsA(const std::string& path) override;
  bool PathIsRelativeA(const std::string& path) override;
  common::Status CopyFileA(const std::string& source, const std::string& destination,
                           bool failIfExists) override;
  // No file can be opened, not even one in the package. Contents reach the program only through
  // GetPrivateProfileStringA.
  common::ErrorOr<common::UniqueKernelHandle> CreateFileA(
      const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
      std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  common::ErrorOr<common::FileInformation> GetFileInformationByHandle(
      common::KernelHandle file) override;
  common::ErrorOr<std::uint32_t> ReadFile(common::KernelHandle file, unsigned char* buffer,
                                          std::uint32_t size) override;
  common::ErrorOr<std::uint64_t> GetFileTime(common::KernelHandle file) override;
  // Reports not found for every path, package files included. PathFileExistsA and the Find calls
  // are the ones that look into the package folder.
  common::ErrorOr<std::uint32_t> GetFileAttributesA(const std::string& path) override;
  common::ErrorOr<common::FileAttributeData> GetFileAttributesExA(const std::string& path) override;
  common::Status SetFileAttributesA(const std::string& path, std::uint32_t attributes) override;
  common::Status MoveFileExA(const std::string& existing, const std::string& newName,
                             std::uint32_t flags) override;
  common::Status DeleteFileA(const std::string& path) override;
  common::Status _access(const std::string& path, int mode) override;
  common::Status _mkdir(const std::string& path) override;
  common::ErrorOr<std::string> SHGetSpecialFolderPathA(int csidl, bool create) override;
  // Starts nothing. A file in the package must be there or the call fails; the returned handle
  // leads WaitForSingleObject and GetExitCodeProcess to report a finished command with code 0.
  common::ErrorOr<common::UniqueKernelHandle> ShellExecuteExA(
      const common::ShellExecuteInfo& info) override;
  std::uint32_t WaitForSingleObject(common::KernelHandle handle,
                                    std::uint32_t milliseconds) override;
  common::ErrorOr<std::uint32_t> GetExitCodeProcess(common::KernelHandle process) override;
  common::Status CloseHandle(common::KernelHandle handle) override;
  // Succeeds for any command line, without the look into the package that ShellExecuteExA makes.
  // Both handles carry the same value, which does no harm as closing one has no effect.
  common::ErrorOr<common::ProcessHandles> CreateProcessA(
      const std::string& commandLine, bool inheritHandles, std::uint32_t creationFlags,
      const common::StartupInfo& startup) override;
  // The queue is always empty, so a loop that drains messages ends at its first look.
  std::optional<common::WindowMessage> PeekMessageA(common::WindowHandle window,
                                                    std::uint32_t first, std::uint32_t last,
                                                    std::uint32_t removeFlags) override;
  std::intptr_t DispatchMessageA(const common::WindowMessage& message) override;
  // The run log's calls: no log is kept on a described host.
  common::LocalTime GetLocalTime() override;
  common::ErrorOr<std::string> FormatMessageA(std::uint32_t error) override;
  common::ErrorOr<std::string> AnsiToUtf8(const std::string& text) override;
  common::Status WriteFile(common::KernelHandle file, const std::string& bytes) override;

 private:
  // The package-relative part of a path inside the program's folder, or nothing.
  std::optional<std::string> InPackage(const std::string& path) const;

  // A copy, so the caller's description may change or go away after construction.
  HostDescription host_;
  // Held by reference: the package folder must outlive this object, as nearly every path question
  // reads it.
  const PackageFolder& folder_;
  std::string programName_;
  // Either 932, with its double-byte characters, or a code page treated as one byte for each
  // character.
  std::uint32_t codePage_;
  std::vector<std::string> shown_;  // the boxes' texts as the program gave them
  // Filled in the constructor, already in code page bytes, so the two query calls can share one
  // answer.
  std::map<std::string, std::string> uninstallValues_;
  // The matches still to be handed out for each open search. The first match is never in here, and
  // an empty list stays until FindClose.
  std::map<std::uintptr_t, std::vector<common::FindData>> searches_;
  // Counts up and is never reused, so a closed search's handle cannot reach a later search.
  std::uintptr_t nextHandle_ = 1;
};

}  // namespace packcheck

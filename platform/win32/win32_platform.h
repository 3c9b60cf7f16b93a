// The real platform: every operation is the Win32 call of the same name.
// This header stays free of windows.h; only win32_platform.cpp includes it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace common {

// The program's arguments (its own name left out) read in UTF-16 and given
// as UTF-8: names of any language, whatever the ANSI code page can hold.
std::vector<std::string> Utf8Arguments();

// Whether the file or folder is a reparse point: a junction or a link,
// which a walk of a package does not follow.
bool IsReparsePoint(const std::wstring& path);

// Limits the DLL search of this process to System32, where the system
// offers that; to be called before anything else.
void RestrictDllSearchToSystem32();

class Win32Platform final : public Platform {
 public:
  std::string GetCommandLineA() override;
  ModuleHandle GetModuleHandleA() override;
  ErrorOr<std::string> GetModuleFileNameA(std::uint32_t bufferChars) override;
  ErrorOr<std::string> GetModuleFileNameNoBestFit(std::uint32_t bufferChars) override;
  void WriteStdout(const std::string& bytes) override;
  void WriteStderr(const std::string& bytes) override;
  std::uint16_t GetThreadUILanguage() override;
  ErrorOr<std::string> LoadStringA(ModuleHandle module, std::uint32_t id,
                                   std::uint16_t language) override;
  ErrorOr<int> MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                           std::uint32_t type) override;
  ErrorOr<std::string> GetConsoleTitleA(std::uint32_t bufferSize) override;
  Status SetConsoleTitleA(const std::string& title) override;
  ErrorOr<std::uint32_t> GetConsoleProcessList() override;
  WindowHandle FindWindowA(const std::optional<std::string>& className,
                           const std::string& windowName) override;
  bool ShowWindow(WindowHandle window, int showCommand) override;
  std::uint32_t GetTickCount() override;
  std::uint32_t GetCurrentProcessId() override;
  void Sleep(std::uint32_t milliseconds) override;
  WindowStationHandle GetProcessWindowStation() override;
  ErrorOr<std::uint32_t> GetUserObjectInformationA(WindowStationHandle object) override;
  std::uint32_t GetSystemDefaultLCID() override;
  CodePage GetAnsiCodePage() override;
  std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::uint32_t bufferSize,
                                       const std::string& path) override;
  ErrorOr<UniqueRegKey> RegOpenKeyExA(RegRoot root, const std::string& subKey,
                                      std::uint32_t options, std::uint32_t samDesired) override;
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
  ErrorOr<FindData> FindNextFileA(FindHandle search) override;
  Status FindClose(FindHandle search) override;
  bool PathFileExistsA(const std::string& path) override;
  bool PathIsRelativeA(const std::string& path) override;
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
  std::optional<WindowMessage> PeekMessageA(WindowHandle window, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t removeFlags) override;
  std::intptr_t DispatchMessageA(const WindowMessage& message) override;
  LocalTime GetLocalTime() override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  ErrorOr<std::string> FormatMessageA(std::uint32_t error) override;
  ErrorOr<std::string> AnsiToUtf8(const std::string& text) override;
  Status WriteFile(KernelHandle file, const std::string& bytes) override;
  Status LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override;
  Status UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override;
};

}  // namespace common

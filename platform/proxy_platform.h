// A platform that forwards every call to another: a decorator derives from
// it and writes only the calls it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace common {

class ProxyPlatform : public Platform {
 public:
  explicit ProxyPlatform(Platform& inner) : inner_(inner) {}

  std::string GetCommandLineA() override { return inner_.GetCommandLineA(); }
  ModuleHandle GetModuleHandleA() override { return inner_.GetModuleHandleA(); }
  ErrorOr<std::string> GetModuleFileNameA(std::uint32_t bufferChars) override {
    return inner_.GetModuleFileNameA(bufferChars);
  }
  ErrorOr<std::string> GetModuleFileNameNoBestFit(std::uint32_t bufferChars) override {
    return inner_.GetModuleFileNameNoBestFit(bufferChars);
  }
  void WriteStdout(const std::string& bytes) override { return inner_.WriteStdout(bytes); }
  void WriteStderr(const std::string& bytes) override { return inner_.WriteStderr(bytes); }
  std::uint16_t GetThreadUILanguage() override { return inner_.GetThreadUILanguage(); }
  ErrorOr<std::string> LoadStringA(ModuleHandle module, std::uint32_t id,
                                   std::uint16_t language) override {
    return inner_.LoadStringA(module, id, language);
  }
  ErrorOr<int> MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                           std::uint32_t type) override {
    return inner_.MessageBoxA(owner, text, caption, type);
  }
  ErrorOr<std::string> GetConsoleTitleA(std::uint32_t bufferSize) override {
    return inner_.GetConsoleTitleA(bufferSize);
  }
  Status SetConsoleTitleA(const std::string& title) override {
    return inner_.SetConsoleTitleA(title);
  }
  ErrorOr<std::uint32_t> GetConsoleProcessList() override { return inner_.GetConsoleProcessList(); }
  WindowHandle FindWindowA(const std::optional<std::string>& className,
                           const std::string& windowName) override {
    return inner_.FindWindowA(className, windowName);
  }
  bool ShowWindow(WindowHandle window, int showCommand) override {
    return inner_.ShowWindow(window, showCommand);
  }
  std::uint32_t GetTickCount() override { return inner_.GetTickCount(); }
  std::uint32_t GetCurrentProcessId() override { return inner_.GetCurrentProcessId(); }
  void Sleep(std::uint32_t milliseconds) override { return inner_.Sleep(milliseconds); }
  WindowStationHandle GetProcessWindowStation() override {
    return inner_.GetProcessWindowStation();
  }
  ErrorOr<std::uint32_t> GetUserObjectInformationA(WindowStationHandle object) override {
    return inner_.GetUserObjectInformationA(object);
  }
  std::uint32_t GetSystemDefaultLCID() override { return inner_.GetSystemDefaultLCID(); }
  CodePage GetAnsiCodePage() override { return inner_.GetAnsiCodePage(); }
  std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, std::uint32_t bufferSize,
                                       const std::string& path) override {
    return inner_.GetPrivateProfileStringA(section, key, defaultValue, bufferSize, path);
  }
  ErrorOr<UniqueRegKey> RegOpenKeyExA(RegRoot root, const std::string& subKey,
                                      std::uint32_t options, std::uint32_t samDesired) override {
    return inner_.RegOpenKeyExA(root, subKey, options, samDesired);
  }
  ErrorOr<RegValueInfo> RegQueryValueExA(RegKeyHandle key, const std::string& valueName,
                                         bool wantType, unsigned char* data,
                                         std::uint32_t dataSize) override {
    return inner_.RegQueryValueExA(key, valueName, wantType, data, dataSize);
  }
  ErrorOr<RegValueInfo> RegQueryValueExNoBestFit(RegKeyHandle key, const std::string& valueName,
                                                 bool wantType, unsigned char* data,
                                                 std::uint32_t dataSize) override {
    return inner_.RegQueryValueExNoBestFit(key, valueName, wantType, data, dataSize);
  }
  Status RegCloseKey(RegKeyHandle key) override { return inner_.RegCloseKey(key); }
  ErrorOr<UniqueRegKey> RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                        std::uint32_t options, std::uint32_t samDesired) override {
    return inner_.RegCreateKeyExA(root, subKey, options, samDesired);
  }
  Status RegSetKeySecurity(RegKeyHandle key, std::uint32_t securityInformation,
                           const DaclSecurityDescriptor& descriptor) override {
    return inner_.RegSetKeySecurity(key, securityInformation, descriptor);
  }
  Status RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t type,
                        const std::string& bytes) override {
    return inner_.RegSetValueExA(key, valueName, type, bytes);
  }
  Status RegDeleteValueA(RegKeyHandle key, const std::string& valueName) override {
    return inner_.RegDeleteValueA(key, valueName);
  }
  ErrorOr<FindFirstResult> FindFirstFileA(const std::string& pattern) override {
    return inner_.FindFirstFileA(pattern);
  }
  ErrorOr<FindData> FindNextFileA(FindHandle search) override {
    return inner_.FindNextFileA(search);
  }
  Status FindClose(FindHandle search) override { return inner_.FindClose(search); }
  bool PathFileExistsA(const std::string& path) override { return inner_.PathFileExistsA(path); }
  bool PathIsRelativeA(const std::string& path) override { return inner_.PathIsRelativeA(path); }
  Status CopyFileA(const std::string& source, const std::string& destination,
                   bool failIfExists) override {
    return inner_.CopyFileA(source, destination, failIfExists);
  }
  ErrorOr<UniqueKernelHandle> CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                          std::uint32_t shareMode,
                                          std::uint32_t creationDisposition,
                                          std::uint32_t flagsAndAttributes) override {
    return inner_.CreateFileA(path, desiredAccess, shareMode, creationDisposition,
                              flagsAndAttributes);
  }
  ErrorOr<FileInformation> GetFileInformationByHandle(KernelHandle file) override {
    return inner_.GetFileInformationByHandle(file);
  }
  ErrorOr<std::string> GetFinalPathNameByHandleA(KernelHandle file) override {
    return inner_.GetFinalPathNameByHandleA(file);
  }
  Status SetFileDispositionInfo(KernelHandle file, bool deleteFile) override {
    return inner_.SetFileDispositionInfo(file, deleteFile);
  }
  ErrorOr<std::uint32_t> ReadFile(KernelHandle file, unsigned char* buffer,
                                  std::uint32_t size) override {
    return inner_.ReadFile(file, buffer, size);
  }
  ErrorOr<std::uint64_t> GetFileTime(KernelHandle file) override {
    return inner_.GetFileTime(file);
  }
  ErrorOr<std::uint32_t> GetFileAttributesA(const std::string& path) override {
    return inner_.GetFileAttributesA(path);
  }
  ErrorOr<FileAttributeData> GetFileAttributesExA(const std::string& path) override {
    return inner_.GetFileAttributesExA(path);
  }
  Status SetFileAttributesA(const std::string& path, std::uint32_t attributes) override {
    return inner_.SetFileAttributesA(path, attributes);
  }
  Status MoveFileExA(const std::string& existing, const std::string& newName,
                     std::uint32_t flags) override {
    return inner_.MoveFileExA(existing, newName, flags);
  }
  Status DeleteFileA(const std::string& path) override { return inner_.DeleteFileA(path); }
  Status RemoveDirectoryA(const std::string& path) override {
    return inner_.RemoveDirectoryA(path);
  }
  Status _access(const std::string& path, int mode) override { return inner_._access(path, mode); }
  Status _mkdir(const std::string& path) override { return inner_._mkdir(path); }
  ErrorOr<std::string> SHGetSpecialFolderPathA(int csidl, bool create) override {
    return inner_.SHGetSpecialFolderPathA(csidl, create);
  }
  ErrorOr<UniqueKernelHandle> ShellExecuteExA(const ShellExecuteInfo& info) override {
    return inner_.ShellExecuteExA(info);
  }
  std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) override {
    return inner_.WaitForSingleObject(handle, milliseconds);
  }
  ErrorOr<std::uint32_t> GetExitCodeProcess(KernelHandle process) override {
    return inner_.GetExitCodeProcess(process);
  }
  Status CloseHandle(KernelHandle handle) override { return inner_.CloseHandle(handle); }
  ErrorOr<ProcessHandles> CreateProcessA(const std::string& commandLine, bool inheritHandles,
                                         std::uint32_t creationFlags,
                                         const StartupInfo& startup) override {
    return inner_.CreateProcessA(commandLine, inheritHandles, creationFlags, startup);
  }
  std::optional<WindowMessage> PeekMessageA(WindowHandle window, std::uint32_t first,
                                            std::uint32_t last,
                                            std::uint32_t removeFlags) override {
    return inner_.PeekMessageA(window, first, last, removeFlags);
  }
  std::intptr_t DispatchMessageA(const WindowMessage& message) override {
    return inner_.DispatchMessageA(message);
  }
  LocalTime GetLocalTime() override { return inner_.GetLocalTime(); }
  std::uint64_t GetSystemTimeAsFileTime() override { return inner_.GetSystemTimeAsFileTime(); }
  ErrorOr<std::string> FormatMessageA(std::uint32_t error) override {
    return inner_.FormatMessageA(error);
  }
  ErrorOr<std::string> AnsiToUtf8(const std::string& text) override {
    return inner_.AnsiToUtf8(text);
  }
  Status WriteFile(KernelHandle file, const std::string& bytes) override {
    return inner_.WriteFile(file, bytes);
  }
  Status LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override {
    return inner_.LockFileEx(file, offset, length);
  }
  Status UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) override {
    return inner_.UnlockFileEx(file, offset, length);
  }

 protected:
  Platform& inner() { return inner_; }

 private:
  Platform& inner_;
};

}  // namespace common

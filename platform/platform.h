// The seam between the setup logic and Windows.
//
// Each operation stands for one Win32 call, with the same meaning and the
// arguments that matter (access masks, share modes, flags); results come back
// as return values. A call that can fail gives ErrorOr: its value, or the
// Windows error it failed with. Win32Platform is the real implementation; the
// tests use an in-memory fake that records its calls and fails on demand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_or.h"
#include "platform/unique_handle.h"
#include "text/mbcs_text.h"

namespace common {

// Predefined registry roots, with the values Windows gives them.
enum class RegRoot : std::uint32_t {
  kLocalMachine = 0x80000002u,
};

// What RegQueryValueExA reports: the value's type (when asked for) and the
// size in bytes (the size needed, or the size written).
struct RegValueInfo {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
};

// The parts of WIN32_FIND_DATAA that a folder walk uses.
struct FindData {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
  std::string fileName;
};

struct FindFirstResult {
  UniqueFind search;
  FindData data;
};

// The parts of WIN32_FILE_ATTRIBUTE_DATA that a copy decision uses.
struct FileAttributeData {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
};

// The parts of BY_HANDLE_FILE_INFORMATION that sameness tests use.
struct FileInformation {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;  // all eight bytes of the FILETIME
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  std::uint32_t numberOfLinks = 1;  // the names the file's data has (hard links)
};

// SHELLEXECUTEINFOA as the logic fills it: no owner window, no class, no
// id list. No `directory` stands for a null lpDirectory.
struct ShellExecuteInfo {
  std::uint32_t mask = 0;
  std::string verb;
  std::string file;
  std::string parameters;
  std::optional<std::string> directory;
  int show = 0;
};

// STARTUPINFOA as the updater start fills it; every other field is zero.
struct StartupInfo {
  std::uint32_t flags = 0;
  std::uint16_t showWindow = 0;
};

struct ProcessHandles {
  UniqueKernelHandle process;
  UniqueKernelHandle thread;
};

// SYSTEMTIME: a moment of the local time.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// A queued window message, handed back unchanged to DispatchMessageA.
struct WindowMessage {
  std::uintptr_t window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A security identifier by its authority and sub-authorities.
struct SidSpec {
  std::array<std::uint8_t, 6> authority{};
  std::vector<std::uint32_t> subAuthorities;
};

struct AccessAllowedEntry {
  SidSpec trustee;
  std::uint32_t mask = 0;
  std::uint8_t flags = 0;
};

// An absolute security descriptor that carries only an access list.
struct DaclSecurityDescriptor {
  std::uint32_t descriptorRevision = 0;
  bool daclPresent = false;
  bool daclDefaulted = false;
  std::uint8_t aclRevision = 0;
  std::uint32_t aclSize = 0;
  std::vector<AccessAllowedEntry> entries;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Process start-up
  virtual std::string GetCommandLineA() = 0;
  virtual ModuleHandle GetModuleHandleA() = 0;  // the program's own module
  // The path of the program's own file. A path that does not fit the buffer
  // (less its NUL) fails with ERROR_INSUFFICIENT_BUFFER, never comes back cut.
  // Names the code page cannot hold come back best fit, as the system gives
  // them: good for a caption, not for a folder.
  virtual ErrorOr<std::string> GetModuleFileNameA(std::uint32_t bufferChars) = 0;
  // The same path read in UTF-16 (GetModuleFileNameW) and converted to the
  // ANSI code page without best fit (WC_NO_BEST_FIT_CHARS): a path the code
  // page cannot hold exactly fails with ERROR_NO_UNICODE_TRANSLATION. Best
  // fit would make a folder named with A-macron the folder named with A
  // beside it, someone else's. Fails as above where it does not fit.
  virtual ErrorOr<std::string> GetModuleFileNameNoBestFit(std::uint32_t bufferChars) = 0;
  // The bytes exactly as given: no line-end translation.
  virtual void WriteStdout(const std::string& bytes) = 0;
  // As WriteStdout, to standard error.
  virtual void WriteStderr(const std::string& bytes) = 0;

  // Resources and message boxes
  virtual std::uint16_t GetThreadUILanguage() = 0;
  // The string-table entry in exactly that language, converted to the ANSI
  // code page; fails when the table holds no such entry.
  virtual ErrorOr<std::string> LoadStringA(ModuleHandle module, std::uint32_t id,
                                           std::uint16_t language) = 0;
  // The button that closed the box.
  virtual ErrorOr<int> MessageBoxA(WindowHandle owner, const std::string& text,
                                   const std::string& caption, std::uint32_t type) = 0;

  // Console and windows.
  // At most bufferSize bytes of the title, whether or not a NUL fitted; an
  // existing console with an empty title gives the empty text.
  virtual ErrorOr<std::string> GetConsoleTitleA(std::uint32_t bufferSize) = 0;
  virtual Status SetConsoleTitleA(const std::string& title) = 0;
  // How many processes are attached to this process's console.
  virtual ErrorOr<std::uint32_t> GetConsoleProcessList() = 0;
  virtual WindowHandle FindWindowA(const std::optional<std::string>& className,
                                   const std::string& windowName) = 0;
  // Whether the window was visible before.
  virtual bool ShowWindow(WindowHandle window, int showCommand) = 0;
  virtual std::uint32_t GetTickCount() = 0;
  virtual std::uint32_t GetCurrentProcessId() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // The process's window station, not to be closed; none on failure.
  virtual WindowStationHandle GetProcessWindowStation() = 0;
  // UOI_FLAGS of the object: the dwFlags of its USEROBJECTFLAGS (WSF_VISIBLE
  // for a window station whose screen someone can see).
  virtual ErrorOr<std::uint32_t> GetUserObjectInformationA(WindowStationHandle object) = 0;

  // Locale and code page
  virtual std::uint32_t GetSystemDefaultLCID() = 0;
  virtual CodePage GetAnsiCodePage() = 0;

  // Profile (INI) files: at most bufferSize - 1 bytes of the value, the
  // default where the file, section or key is missing.
  virtual std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                               const std::string& defaultValue,
                                               std::uint32_t bufferSize,
                                               const std::string& path) = 0;

  // Registry. The error is the status the call returned.
  virtual ErrorOr<UniqueRegKey> RegOpenKeyExA(RegRoot root, const std::string& subKey,
                                              std::uint32_t options, std::uint32_t samDesired) = 0;
  // With no buffer (data null) the call only sizes the value. `wantType`
  // stands for passing a type pointer.
  virtual ErrorOr<RegValueInfo> RegQueryValueExA(RegKeyHandle key, const std::string& valueName,
                                                 bool wantType, unsigned char* data,
                                                 std::uint32_t dataSize) = 0;
  // RegQueryValueExW, a text converted to the ANSI code page without best
  // fit: a text the code page cannot hold exactly fails with
  // ERROR_NO_UNICODE_TRANSLATION where RegQueryValueExA hands back a
  // look-alike. Otherwise as RegQueryValueExA: its sizes, its types, other
  // data as stored.
  virtual ErrorOr<RegValueInfo> RegQueryValueExNoBestFit(RegKeyHandle key,
                                                         const std::string& valueName,
                                                         bool wantType, unsigned char* data,
                                                         std::uint32_t dataSize) = 0;
  virtual Status RegCloseKey(RegKeyHandle key) = 0;
  // Reserved 0, no class, no security attributes, no disposition output.
  virtual ErrorOr<UniqueRegKey> RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                                std::uint32_t options,
                                                std::uint32_t samDesired) = 0;
  // Builds the identifiers, the access list and the descriptor the way the
  // security calls do (AllocateAndInitializeSid, InitializeAcl,
  // AddAccessAllowedAce, SetSecurityDescriptorDacl), then writes it.
  virtual Status RegSetKeySecurity(RegKeyHandle key, std::uint32_t securityInformation,
                                   const DaclSecurityDescriptor& descriptor) = 0;
  // The bytes exactly as given, their size as the count.
  virtual Status RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t type,
                                const std::string& bytes) = 0;
  virtual Status RegDeleteValueA(RegKeyHandle key, const std::string& valueName) = 0;

  // Files and folders
  // Fails with ERROR_FILE_NOT_FOUND when nothing matches.
  virtual ErrorOr<FindFirstResult> FindFirstFileA(const std::string& pattern) = 0;
  // Fails with ERROR_NO_MORE_FILES at the end of the listing.
  virtual ErrorOr<FindData> FindNextFileA(FindHandle search) = 0;
  virtual Status FindClose(FindHandle search) = 0;
  virtual bool PathFileExistsA(const std::string& path) = 0;
  virtual bool PathIsRelativeA(const std::string& path) = 0;
  virtual Status CopyFileA(const std::string& source, const std::string& destination,
                           bool failIfExists) = 0;
  // No security attributes, no template file.
  virtual ErrorOr<UniqueKernelHandle> CreateFileA(const std::string& path,
                                                  std::uint32_t desiredAccess,
                                                  std::uint32_t shareMode,
                                                  std::uint32_t creationDisposition,
                                                  std::uint32_t flagsAndAttributes) = 0;
  virtual ErrorOr<FileInformation> GetFileInformationByHandle(KernelHandle file) = 0;
  // The path of what the handle has open, as the system names it
  // (FILE_NAME_NORMALIZED, "\\?\C:\..."): the target where the name
  // opened was a link that the open followed.
  virtual ErrorOr<std::string> GetFinalPathNameByHandleA(KernelHandle file) = 0;
  // SetFileInformationByHandle with FileDispositionInfo: the file is deleted
  // when its last handle closes, also when the program is killed. Needs a
  // handle opened with DELETE; a read-only file refuses with
  // ERROR_ACCESS_DENIED.
  virtual Status SetFileDispositionInfo(KernelHandle file, bool deleteFile) = 0;
  // Up to `size` bytes from the file's position on; 0 at its end.
  virtual ErrorOr<std::uint32_t> ReadFile(KernelHandle file, unsigned char* buffer,
                                          std::uint32_t size) = 0;
  // The last-write time only.
  virtual ErrorOr<std::uint64_t> GetFileTime(KernelHandle file) = 0;
  virtual ErrorOr<std::uint32_t> GetFileAttributesA(const std::string& path) = 0;
  // GetFileExInfoStandard.
  virtual ErrorOr<FileAttributeData> GetFileAttributesExA(const std::string& path) = 0;
  virtual Status SetFileAttributesA(const std::string& path, std::uint32_t attributes) = 0;
  // With MOVEFILE_REPLACE_EXISTING clear, a destination that is there
  // fails the move with ERROR_ALREADY_EXISTS: the move is its own test.
  // MOVEFILE_DELAY_UNTIL_REBOOT moves nothing now: the pair joins the
  // system's PendingFileRenameOperations (which only an administrator may
  // write), and the next start of the system makes the move.
  virtual Status MoveFileExA(const std::string& existing, const std::string& newName,
                             std::uint32_t flags) = 0;
  virtual Status DeleteFileA(const std::string& path) = 0;
  // An empty folder only.
  virtual Status RemoveDirectoryA(const std::string& path) = 0;
  // The C run time's calls; a failure carries the Windows error behind it.
  virtual Status _access(const std::string& path, int mode) = 0;
  virtual Status _mkdir(const std::string& path) = 0;
  // No owner window; a MAX_PATH buffer.
  virtual ErrorOr<std::string> SHGetSpecialFolderPathA(int csidl, bool create) = 0;

  // Processes
  // The process handle (when the mask asks for it), empty when the shell
  // started no process of its own.
  virtual ErrorOr<UniqueKernelHandle> ShellExecuteExA(const ShellExecuteInfo& info) = 0;
  virtual std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) = 0;
  virtual ErrorOr<std::uint32_t> GetExitCodeProcess(KernelHandle process) = 0;
  virtual Status CloseHandle(KernelHandle handle) = 0;
  // No application name, no process or thread security attributes, no
  // environment block, no current folder.
  virtual ErrorOr<ProcessHandles> CreateProcessA(const std::string& commandLine,
                                                 bool inheritHandles, std::uint32_t creationFlags,
                                                 const StartupInfo& startup) = 0;
  // Nothing when the queue holds no message.
  virtual std::optional<WindowMessage> PeekMessageA(WindowHandle window, std::uint32_t first,
                                                    std::uint32_t last,
                                                    std::uint32_t removeFlags) = 0;
  virtual std::intptr_t DispatchMessageA(const WindowMessage& message) = 0;

  // The run log
  virtual LocalTime GetLocalTime() = 0;
  // The system time as a file time (100 ns steps since 1601, UTC), as the
  // file system stamps files.
  virtual std::uint64_t GetSystemTimeAsFileTime() = 0;
  // The system's text for a Windows error (FORMAT_MESSAGE_FROM_SYSTEM), in
  // the ANSI code page, without its line end; fails for an unknown number.
  virtual ErrorOr<std::string> FormatMessageA(std::uint32_t error) = 0;
  // Text of the ANSI code page as UTF-8 (MultiByteToWideChar, then
  // WideCharToMultiByte).
  virtual ErrorOr<std::string> AnsiToUtf8(const std::string& text) = 0;
  // All the bytes, at the file's end for a handle opened for appending only.
  virtual Status WriteFile(KernelHandle file, const std::string& bytes) = 0;
  // LOCKFILE_EXCLUSIVE_LOCK, waiting until the range is free; the handle
  // needs read or write access.
  virtual Status LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) = 0;
  virtual Status UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) = 0;
};

// A failed close leaves nothing to do.
inline void RegKeyTraits::Close(Platform& os, Value value) {
  (void)os.RegCloseKey(value);
}
inline void FindTraits::Close(Platform& os, Value value) {
  (void)os.FindClose(value);
}
inline void KernelTraits::Close(Platform& os, Value value) {
  (void)os.CloseHandle(value);
}

}  // namespace common

// The contract tests' world on Windows: real files in a temporary folder,
// real keys below HKLM\SOFTWARE\TarnwickContract, real handles and a real
// console. This test helper sets its situations up with the system's own
// calls, so that the platform layer under test checks nothing of its own.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "tests/contract/world.h"

namespace contract {
namespace {

// Builds each test's situation in the real system and takes it down again. MakeWorld hands out a
// Win32World, whose constructor makes a folder and a registry key under a name of their own; the
// tests then add files, keys, access lists, open handles or a console. Open handles, locked keys
// and the console are noted in members, because the destructor has to release them before or along
// with the folder and the key. Set-up calls that fail mostly throw through Check or CheckStatus,
// which stops a test from running in a half-made situation.
constexpr const char* kKeyParent = "SOFTWARE\\TarnwickContract";

// For calls that report through the thread's last error, which is read here at the moment of
// throwing.
void Check(bool succeeded, const std::string& what) {
  if (!succeeded)
    throw std::runtime_error(what + " failed with " + std::to_string(::GetLastError()));
}

// Registry calls return their error code instead of setting the last error, so the code itself is
// passed in.
void CheckStatus(LONG status, const std::string& what) {
  if (status != ERROR_SUCCESS)
    throw std::runtime_error(what + " failed with " + std::to_string(status));
}

// Removes a folder and all in it, read-only entries included.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA data{};
  const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      // Following "." or ".." would recurse into this folder again or climb out of it.
      if (name == "." || name == "..")
        continue;
      const std::string path = folder + "\\" + name;
      ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // The attributes come from the search result, so the directory bit is still there although
      // the entry itself has just been reset to normal. The reset is needed because a read-only
      // file cannot be deleted.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        ::DeleteFileA(path.c_str());
    } while (::FindNextFileA(search, &data));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(folder.c_str());
}

// Wine's ntdll names its version; Windows' has no such export.
bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class Win32World final : public World {
 public:
  Win32World() {
    static int serial = 0;
    // The process id keeps parallel runs apart and the serial keeps the worlds of one run apart:
    // the second world of process 1234 gets "1234-2".
    const std::string unique =
        std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
    char temp[MAX_PATH] = {};
    Check(::GetTempPathA(MAX_PATH, temp) != 0, "GetTempPathA");
    // GetTempPathA ends its path with a backslash, so none is added here. folder_ itself is kept
    // without a trailing one; Folder() appends it.
    folder_ = std::string(temp) + "contract-" + unique;
    Check(::CreateDirectoryA(folder_.c_str(), nullptr), "CreateDirectoryA " + folder_);
    key_ = std::string(kKeyParent) + "\\" + unique;
    MakeKey(key_);
  }

  // The order matters: a held handle can block the deletion of its file, so handles are closed
  // before the folder is removed, and locked keys are opened up before the tree they stand in is
  // deleted. Failures are passed over here, since a destructor must not throw.
  ~Win32World() override {
    for (HANDLE handle : held_)
      ::CloseHandle(handle);
    if (consoleAttached_)
      ::FreeConsole();
    for (const std::string& locked : lockedKeys_)
      AllowAllAccess(locked);
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, key_.c_str());
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKeyParent);  // only once it is empty
    RemoveTree(folder_);
  }

  platform::Platform& os() override { return os_; }
  text::CodePage codePage() override { return os_.GetAnsiCodePage(); }

  std::string Folder() override { return folder_ + "\\"; }

  // CREATE_NEW makes a path that already exists an error, so a test cannot overwrite an earlier
  // file by mistake.
  void MakeFile(const std::string& path, const std::string& bytes) override {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_ARCHIVE, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileA " + path);
    DWORD written = 0;
    const BOOL wrote =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    Check(wrote && written == bytes.size(), "WriteFile " + path);
  }

  void MakeFileNotInCodePage(const std::string& folder) override {
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"\u0100\uD55Cdata.txt";
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_ARCHIVE, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileW in " + folder);
    ::CloseHandle(file);
  }

  void MakeFolder(const std::string& path) override {
    Check(::CreateDirectoryA(path.c_str(), nullptr), "CreateDirectoryA " + path);
  }

  void SetAttributes(const std::string& path, std::uint32_t attributes) override {
    Check(::SetFileAttributesA(path.c_str(), attributes), "SetFileAttributesA " + path);
  }

  void SetLastWriteTime(const std::string& path, std::uint64_t fileTime) override {
    // Backup semantics let this open folders as well as files, and asking only for the right to
    // write attributes leaves the contents alone.
    const HANDLE file =
        ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileA " + path);
    // FILETIME holds the 64-bit time in two halves: 0x0000000200000005 becomes low 5 and high 2.
    FILETIME time{static_cast<DWORD>(fileTime & 0xFFFFFFFFu), static_cast<DWORD>(fileTime >> 32)};
    const BOOL set = ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
    Check(set, "SetFileTime " + path);
  }

  std::string ReadFile(const std::string& path) override {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileA " + path);
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // The leading :: reaches the system call, which this method's own name hides. A read of zero
    // bytes is the end of the file: 10000 bytes arrive as 4096, 4096 and 1808.
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
      bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
  }

  // The handle is deliberately left open and goes into held_, which the destructor closes. The
  // file must exist already.
  void HoldOpen(const std::string& path, std::uint32_t access, std::uint32_t share) override {
    const HANDLE file =
        ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileA " + path);
    held_.push_back(file);
  }

  // Finds out by trying: makes a read-only file and opens it for writing. The probe is deleted
  // afterwards, so that the next call can create it again.
  bool RefusesWritesToReadOnly() override {
    const std::string probe = folder_ + "\\read-only probe";
    MakeFile(probe, "x");
    SetAttributes(probe, FILE_ATTRIBUTE_READONLY);
    const HANDLE file =
        ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool refused = file == INVALID_HANDLE_VALUE;
    if (!refused)
      ::CloseHandle(file);
    ::SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(probe.c_str());
    return refused;
  }

  // Wine's ntdll exports its version; Windows' does not.
  bool FollowsTheDocumentationWhereWineDiffers() override {
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr;
  }

  // A copy of this test program: named "exit-N.exe" it ends with N at once.
  std::string MakeProgram(std::uint32_t exitCode) override {
    char self[MAX_PATH] = {};
    Check(::GetModuleFileNameA(nullptr, self, MAX_PATH) != 0, "GetModuleFileNameA");
    std::string path = Folder() + "exit-" + std::to_string(exitCode) + ".exe";
    // TRUE refuses to overwrite, so asking twice for the same exit code in one test throws. For
    // code 3 the copy is "exit-3.exe", whose main returns 3 before the test framework starts.
    Check(::CopyFileA(self, path.c_str(), TRUE), "CopyFileA " + path);
    return path;
  }

  void MakeBatchFile(const std::string& path, std::uint32_t exitCode) override {
    // The @ keeps cmd.exe from echoing the line, and exit without /b ends the interpreter itself
    // with the code.
    MakeFile(path, "@exit " + std::to_string(exitCode) + "\r\n");
  }

  std::string Key() override { return key_; }

  void MakeKey(const std::string& subKey) override { ::RegCloseKey(CreateKey(subKey)); }

  void SetRawValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                   const std::string& bytes) override {
    // A text is stored without a NUL only when the byte after the count is
    // not a NUL itself: Windows and Wine add one otherwise.
    const std::string data = bytes + '\x01';
    const HKEY key = CreateKey(subKey);
    // The count leaves out the added byte: for "abc" the buffer holds four bytes and three are
    // stored.
    const LONG status =
        ::RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(bytes.size()));
    ::RegCloseKey(key);
    CheckStatus(status, "RegSetValueExA " + name);
  }

  void SetTextNotInCodePage(const std::string& subKey, const std::string& name) override {
    const std::wstring wideName(name.begin(), name.end());
    const wchar_t text[] = L"C:\\Tarnwick\u0100\uD55C";
    const HKEY key = CreateKey(subKey);
    // sizeof counts bytes and includes the closing NUL: 14 UTF-16 units, 28 bytes.
    const LONG status = ::RegSetValueExW(key, wideName.c_str(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(text), sizeof text);
    ::RegCloseKey(key);
    CheckStatus(status, "RegSetValueExW " + name);
  }

  void DenyAllAccess(const std::string& subKey) override {
    // An access list with a header and no entries grants nobody anything, unlike a null list,
    // which grants everything. Values and sub-keys the test needs have to be made first, as
    // CreateKey asks for full access.
    ACL empty{};
    Check(::InitializeAcl(&empty, sizeof empty, ACL_REVISION), "InitializeAcl");
    SetAccessList(subKey, &empty);
    lockedKeys_.push_back(subKey);
  }

  bool DenySubKeys(const std::string& subKey) override {
    // Everyone may read the key, nobody may add to it.
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    Check(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone),
          "AllocateAndInitializeSid");
    // An ACL must start on a DWORD boundary. The list needs 28 bytes: 8 for its header, 8 for the
    // entry and 12 for the SID, which is copied in and can therefore be freed before the list is
    // used.
    alignas(DWORD) BYTE buffer[256] = {};
    auto* acl = reinterpret_cast<PACL>(buffer);
    const bool built = ::InitializeAcl(acl, sizeof buffer, ACL_REVISION) &&
                       ::AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
    ::FreeSid(everyone);
    Check(built, "InitializeAcl");
    SetAccessList(subKey, acl);
    lockedKeys_.push_back(subKey);
    return !RunsUnderWine();
  }

  // The stream's descriptor points at a file of the test's while `write`
  // runs.
  std::string Captured(int stream, const std::function<void()>& write) override {
    std::FILE* file = stream == 1 ? stdout : stderr;
    // Text buffered earlier must go to the old target, or it would turn up in the capture. The
    // second flush, after write(), pushes the captured text out before the descriptor is switched
    // back.
    std::fflush(file);
    const std::string path = Folder() + "captured.out";
    // The same file serves every capture of a test, so it is truncated each time; binary mode
    // keeps line ends as written.
    const int target =
        ::_open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    Check(target >= 0, "_open " + path);
    const int saved = ::_dup(stream);
    ::_dup2(target, stream);
    write();
    std::fflush(file);
    ::_dup2(saved, stream);
    ::_close(saved);
    ::_close(target);
    return ReadFile(path);
  }

  bool AttachConsole(const std::string& title) override {
    ::FreeConsole();
    // A process can have only one console, so the one it may have is let go first; AllocConsole
    // would fail otherwise.
    if (!::AllocConsole())
      return false;
    // Noted before the title is set, so that the destructor frees the console even if that call
    // fails.
    consoleAttached_ = true;
    return ::SetConsoleTitleA(title.c_str()) != FALSE;
  }

  void DetachConsole() override {
    ::FreeConsole();
    consoleAttached_ = false;
  }

 private:
  // Opens the key or creates it, along with any missing parents. The caller owns the handle and
  // must close it.
  HKEY CreateKey(const std::string& subKey) {
    HKEY key = nullptr;
    CheckStatus(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                "RegCreateKeyExA " + subKey);
    return key;
  }

  void SetAccessList(const std::string& subKey, PACL acl) {
    HKEY key = nullptr;
    // WRITE_DAC is the only right asked for, because a key's owner keeps it even under an empty
    // list; that is how AllowAllAccess can undo a lock.
    CheckStatus(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, WRITE_DAC, &key),
                "RegOpenKeyExA " + subKey);
    // The list is marked as present, so a null acl here means full access for everyone.
    SECURITY_DESCRIPTOR security{};
    ::InitializeSecurityDescriptor(&security, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&security, TRUE, acl, FALSE);
    const LONG status = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &security);
    ::RegCloseKey(key);
    CheckStatus(status, "RegSetKeySecurity " + subKey);
  }

  // A null access list: everyone may do everything, the key can go.
  void AllowAllAccess(const std::string& subKey) {
    // Called from the destructor, where an escaping exception would end the whole test program.
    try {
      SetAccessList(subKey, nullptr);
    } catch (const std::exception&) {
      // The key then stays behind; the next run gets keys of its own.
    }
  }

  platform::Win32Platform os_;
  std::string folder_;
  std::string key_;
  std::vector<HANDLE> held_;
  // Keys whose access list was replaced; they need AllowAllAccess before they can be deleted.
  std::vector<std::string> lockedKeys_;
  bool consoleAttached_ = false;
};

}  // namespace

std::unique_ptr<World> MakeWorld() {
  return std::make_unique<Win32World>();
}

}  // namespace contract

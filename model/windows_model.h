// An in-memory Windows with Win32's rules, held to Wine by the contract suite.
//
// Deterministic; its state is grouped by family (start-up, UI, console,
// locale, registry, files, processes) in plain structs that are filled and
// read directly. Every call made to it joins one log (call_log.h), with its
// arguments and outcome. A CallObserver sees each call first and may fail
// it: the tests' failure injection and call journal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/call_log.h"
#include "platform/file_system_name.h"
#include "platform/pending_renames.h"
#include "platform/platform.h"
#include "text/mbcs_text.h"

namespace model {

using platform::FindHandle;
using platform::KernelHandle;
using platform::ModuleHandle;
using platform::RegKeyHandle;
using platform::WindowHandle;
using text::CodePage;

// Upper-case ASCII folded to lower case; the trail bytes of double-byte
// characters are left alone, as the file system and the registry compare.
std::string FoldCase(const CodePage& cp, std::string_view text);

// The key under which the file system finds a path (file_system_name.h).
using platform::PathKey;

// File-name pattern with '*' and '?', compared without regard to case.
bool WildcardMatch(const CodePage& cp, std::string_view pattern, std::string_view name);

// ---------------------------------------------------------------- start-up
struct StartupState {
  std::string commandLine = "Ambrel.exe";
  // The UTF-16 command line, as UTF-8; unset where the ANSI one holds it
  // exactly. Characters the code page cannot hold are the ones commandLine
  // has best fit forms of.
  std::optional<std::string> wideCommandLine;
  ModuleHandle module{0x400000};  // a null handle makes the framework start fail
  std::string moduleFileName = "C:\\pkg\\Ambrel.exe";  // empty: GetModuleFileNameA returns 0
  // False: the UTF-16 path holds a character the code page has no form for,
  // and moduleFileName is its best fit.
  bool moduleFileNameHeldExactly = true;
  std::string stdoutBytes;
  std::string stderrBytes;
  // What EnforceRedirectionTrust gives: nothing where the system has the
  // policy, else the error; and whether it was turned on.
  std::optional<platform::WinError> redirectionTrustError;
  bool redirectionTrustEnforced = false;
};

// ---------------------------------------------------------------- UI
struct UiState {
  std::uint16_t threadUiLanguage = 1033;
  // Messages waiting in the thread's queue.
  std::deque<platform::WindowMessage> messageQueue;
  // (language, id) -> the text already in the ANSI code page
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> strings;

  void AddString(std::uint16_t language, std::uint32_t id, std::string text) {
    strings[{language, id}] = std::move(text);
  }
};

// ---------------------------------------------------------------- console
struct ConsoleState {
  // Nothing: no console is attached, so the title cannot be read or set.
  std::optional<std::string> title = std::string("C:\\Windows\\system32\\cmd.exe");
  WindowHandle window{0x5001};  // the console's top-level window
  // Processes attached to the console, this one included: more than one
  // when the program runs in a command window of the user's.
  std::uint32_t attachedProcesses = 1;
  std::uint32_t tickCount = 123456;
  std::uint32_t processId = 4242;
  // The window station's UOI_FLAGS: WSF_VISIBLE (1) where someone can see
  // its screen; clear for a service's or a system account's station.
  std::uint32_t windowStationFlags = 1;
};

// ---------------------------------------------------------------- locale
struct LocaleState {
  std::uint32_t systemLcid = 1033;
  CodePage codePage = CodePage::SingleByte();
};

// ---------------------------------------------------------------- registry
struct RegValue {
  std::string name;  // as first written
  std::uint32_t type = 0;
  std::string bytes;  // raw data, exactly as stored
  // False: the UTF-16 text holds a character the code page has no form for,
  // and `bytes` are its best fit, as RegQueryValueExA gives them.
  bool heldExactly = true;
};

struct RegKey {
  std::string path;                           // as first written
  std::uint32_t grantedAccess = 0xFFFFFFFFu;  // an open asking for more is refused
  std::map<std::string, RegValue> values;     // by folded name
  // Creating a sub-key is refused (access denied) while this is set.
  bool refuseSubKeys = false;
  // Whether writing an access list lifts that refusal, as a list that grants
  // administrators full access does.
  bool newAccessListAllowsSubKeys = true;
  std::optional<platform::DaclSecurityDescriptor> accessList;  // last one written
};

struct RegistryState {
  std::map<std::string, RegKey> keys;                  // by folded path below HKEY_LOCAL_MACHINE
  std::map<RegKeyHandle, std::string> openHandles;     // handle -> folded key path
  std::map<RegKeyHandle, std::uint32_t> handleAccess;  // handle -> the access it was opened with
  int badCloses = 0;                                   // RegCloseKey of a handle that is not open
  // Runs right after a successful sizing call (no data buffer), before the
  // caller reads the data: lets a test change the value in between.
  std::function<void(RegistryState&, const std::string& keyPath, const std::string& valueName)>
      afterSizingCall;

  RegKey& AddKey(const std::string& path);
  void SetValue(const std::string& path, const std::string& name, std::uint32_t type,
                std::string bytes);
  // REG_SZ stored with its terminating NUL, as RegSetValueExA writes it.
  void SetString(const std::string& path, const std::string& name, const std::string& text);
  // A REG_SZ written in UTF-16 with characters the code page cannot hold;
  // `bestFit` is what the ANSI read gives for it.
  void SetStringNotInCodePage(const std::string& path, const std::string& name,
                              const std::string& bestFit);
  // KEY_READ is refused; other access (WRITE_DAC, say) is still granted.
  void DenyRead(const std::string& path);
  // The value is replaced by `bytes` between the sizing call and the data
  // call: it grows or shrinks while the caller reads it.
  void ChangeBetweenCalls(const std::string& path, const std::string& name, std::string bytes);

  RegKey* Find(const std::string& path);
  bool AllClosed() const { return openHandles.empty() && badCloses == 0; }
};

// ---------------------------------------------------------------- files
struct FileHolder {
  std::uint32_t access;  // GENERIC_READ / GENERIC_WRITE
  std::uint32_t share;   // FILE_SHARE_READ / FILE_SHARE_WRITE
};

struct FileEntry {
  std::string path;  // as the file system names it, without a trailing backslash
  std::string name;  // the last part of the path
  // The name in UTF-8 where the code page cannot hold it (`name` is then its
  // ANSI form): the listing's order follows the name's own characters.
  std::string unicodeName;
  bool folder = false;
  std::string content;
  std::uint64_t size = 0;  // kept apart from content so that huge sizes need no bytes
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;
  std::vector<FileHolder> otherProcesses;  // handles other programs hold open
  std::uint64_t created = 0;               // for listings in creation order
  // A file the name shares its data with under other names (hard links).
  std::uint32_t links = 1;
  // Where a link that every call follows leads, as Wine shows a Unix
  // symbolic link: the final path of what the name opens. (A Windows link
  // opened as itself shows FILE_ATTRIBUTE_REPARSE_POINT instead.)
  std::optional<std::string> linkTarget;
};

struct FileSystemState {
  std::map<std::string, FileEntry> entries;  // by PathKey
  // Folders list their entries as Wine does, sorted by name in upper case
  // (in UTF-16, so by character, not by ANSI byte);
  // a test of the walk's order can ask for creation order (as FAT lists).
  bool listInCreationOrder = false;
  std::uint64_t entriesCreated = 0;
  std::optional<std::string> commonAppData = std::string("C:\\ProgramData");
  // GetTempPathA's folder, with its backslash; none: the call fails.
  std::optional<std::string> tempPath = std::string("C:\\Users\\user\\AppData\\Local\\Temp\\");
  // Where relative names are found; SetCurrentDirectoryA takes only a folder
  // that is there.
  std::string currentDirectory = "C:\\start";
  // The time a file made by CreateFileA carries: the system clock.
  std::uint64_t clock = 0x01DC000000000000ull;

  // False: the program runs without administrator rights, and a move at the
  // next start (MOVEFILE_DELAY_UNTIL_REBOOT) is refused with access denied.
  bool administrator = true;

  struct Search {
    std::vector<platform::FindData> rest;
  };
  std::map<FindHandle, Search> openSearches;
  int badFindCloses = 0;

  bool AllClosed() const { return openSearches.empty() && badFindCloses == 0; }
};

// ---------------------------------------------------------------- processes
struct ProgramScript {
  enum class Start {
    kRuns,          // starts a process that ends with exitCode
    kNoProcess,     // the shell hands the file on: success without a process handle
    kFailsToStart,  // ShellExecuteExA fails
  };
  Start start = Start::kRuns;
  std::uint32_t exitCode = 0;
  std::uint32_t startError = 2;  // kFailsToStart: the error of the failed start
  // How many 100 ms waits (any timed wait) find it still running; until it
  // is seen to end, its exit code reads STILL_ACTIVE (259).
  int runningWaits = 0;
  // Runs when the program is started, as the program's own doing.
  std::function<void()> onStart;
};

struct ProcessState {
  std::map<std::string, ProgramScript> scripts;  // by PathKey of the program
  // What the shell starts for a file that has no script: nothing (it is not
  // there) where this is unset or gives nothing.
  std::function<std::optional<ProgramScript>(const std::string& file)> unscripted;
  // The environment's names, for cmd.exe's expansion of %NAME% in the path
  // of a batch file it is given.
  std::set<std::string> environment = {"os",          "path",         "temp",
                                       "tmp",         "windir",       "systemroot",
                                       "programdata", "programfiles", "username"};
};

// ---------------------------------------------------------------- kernel handles
struct KernelObject {
  enum class Kind { kFile, kProcess, kThread };
  Kind kind;
  std::string fileKey;         // kFile: the entry's PathKey
  FileHolder holder;           // kFile: how it was opened
  std::uint32_t exitCode = 0;  // kProcess
  int runningWaits = 0;        // kProcess: timed waits still to time out
  std::uint64_t position = 0;  // kFile: where the next read starts
  bool deleteOnClose = false;  // kFile: FILE_FLAG_DELETE_ON_CLOSE
};

struct KernelState {
  std::map<KernelHandle, KernelObject> open;
  int badCloses = 0;
  bool AllClosed() const { return open.empty() && badCloses == 0; }
};

// ---------------------------------------------------------------- run log support
struct LogSupportState {
  platform::LocalTime localTime{2026, 12, 21, 9, 30, 5, 250};
  // FormatMessageA's texts by error number; other numbers have none.
  std::map<std::uint32_t, std::string> systemMessages = {
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {5, "Access is denied."},
      {32, "The process cannot access the file because it is being used by another process."},
      {80, "The file exists."},
  };
  // Ranges locked with LockFileEx and not unlocked yet, as (handle, offset).
  std::vector<std::pair<KernelHandle, std::uint64_t>> locks;
};

// ---------------------------------------------------------------- the platform

// Sees every call before the model makes it; the error it gives is the
// one the call fails with, and nothing else of the call is done then but
// what Win32 does on that failure too (a close still releases its handle).
class CallObserver {
 public:
  virtual ~CallObserver() = default;
  virtual std::optional<platform::WinError> OnCall(Op op) = 0;
};

class WindowsModel : public platform::Platform {
 public:
  // Every Windows has the key of its session manager, where the moves at
  // the next start are listed.
  WindowsModel() { registry.AddKey(platform::kSessionManagerKey); }
  WindowsModel(const WindowsModel&) = delete;
  WindowsModel& operator=(const WindowsModel&) = delete;

  // Null for none; the observer outlives the calls it sees.
  void SetObserver(CallObserver* observer) { observer_ = observer; }

  StartupState startup;
  UiState ui;
  ConsoleState console;
  LocaleState locale;
  RegistryState registry;
  FileSystemState files;
  ProcessState processes;
  KernelState kernel;
  LogSupportState logSupport;
  // Files and folders. Missing parent folders are created on the way.
  FileEntry& AddFolder(const std::string& path);
  FileEntry& AddFile(const std::string& path, std::string content = std::string(),
                     std::uint64_t lastWriteTime = 0x01D0000000000000ull);
  void Remove(const std::string& path);
  FileEntry* FindEntry(const std::string& path);
  // Another program holds the file open with that access and share mode.
  void HoldOpen(const std::string& path, std::uint32_t access, std::uint32_t share);

  // The next start of the system: the moves of PendingFileRenameOperations
  // are made, in order, whoever holds the files, and the list is cleared.
  void Restart();
  // The pairs the list holds now.
  std::vector<platform::PendingRename> PendingRenames();

  // The program's file as well, where none is there yet.
  ProgramScript& AddProgram(const std::string& path, std::uint32_t exitCode = 0);

  // Every registry key, search and kernel handle handed out was closed once.
  bool AllHandlesClosed() const {
    return registry.AllClosed() && files.AllClosed() && kernel.AllClosed();
  }

  // Every call made, in order: what a test checks of the calls a run made.
  CallLog calls;

  // platform::Platform: each call joins the log, then the model makes it.
#define PLATFORM_CALL_NAMED(family, effect, result, id, name, parameters, arguments) \
  result name parameters override {                                                  \
    const std::size_t number = calls.Add<Op::k##id> arguments;                       \
    return Logged<result>(number, [&] { return Make##id arguments; });               \
  }
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_CALL_NAMED(family, effect, result, name, name, parameters, arguments)
#include "platform/platform_calls.def"

 protected:
  // The model's own form of each call. A machine built on the model may
  // make one otherwise; the log records the call whichever makes it.
#define PLATFORM_CALL_NAMED(family, effect, result, id, name, parameters, arguments) \
  virtual result Make##id parameters;
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_CALL_NAMED(family, effect, result, name, name, parameters, arguments)
#include "platform/platform_calls.def"

 private:
  // The call's result, its error noted in the log.
  template <typename Result, typename Make>
  Result Logged(std::size_t number, Make make) {
    if constexpr (std::is_void_v<Result>) {
      make();
    } else {
      Result result = make();
      calls.SetError(number, ErrorOf(result));
      return result;
    }
  }

  // GetPrivateProfileStringA and its exact twin: nothing where the value
  // found is not held exactly and `exact` asks for that.
  std::optional<std::string> ReadProfile(const std::string& section, const std::string& key,
                                         const std::string& defaultValue, std::uint32_t bufferSize,
                                         const std::string& path, bool exact, bool failed);
  // FindFirstFileA and its exact twin.
  platform::ErrorOr<platform::FindFirstResult> FindFirst(Op op, const std::string& pattern);
  platform::ErrorOr<platform::FindData> FindNext(Op op, FindHandle search);
  // RegQueryValueExA and its exact twin, which refuses a look-alike.
  platform::ErrorOr<platform::RegValueInfo> QueryValue(Op op, RegKeyHandle key,
                                                       const std::string& valueName, bool wantType,
                                                       unsigned char* data, std::uint32_t dataSize);
  // The observer's word on the call: the error it is to fail with.
  std::optional<platform::WinError> Enter(Op op) {
    return observer_ != nullptr ? observer_->OnCall(op) : std::nullopt;
  }
  // What LoadStringA fails with for a string the table does not hold.
  platform::WinError MissingStringError(std::uint32_t id, std::uint16_t language) const;
  // The file behind an open file handle; null for any other handle.
  const FileEntry* OpenFileEntry(KernelHandle file) const;
  std::string Key(std::string_view path) const {
    return PathKey(locale.codePage, path);
  }
  std::string ParentKey(const std::string& key) const;
  // What a call on a missing path fails with: "file not found" where its
  // folder is there, "path not found" where it is not.
  platform::WinError MissingError(const std::string& key) const;
  std::uintptr_t NextHandleValue() {
    return nextHandle_++;
  }
  KernelHandle OpenProcessObject(const ProgramScript& script);
  // Whether a new open with this access and share mode is refused by the
  // handles already open on the file (this process's and others').
  bool SharingConflict(const std::string& key, const FileHolder& wanted) const;
  // MoveFileExA's move at the next start: the pair joins the list.
  platform::Status RegisterRestartMove(const std::string& existing, const std::string& newName,
                                       std::uint32_t flags);
  // An entry's new place: its path and name follow.
  void Relocate(const std::string& fromKey, const std::string& toKey, const std::string& newName);
  // Whether a handle that does not share deletion holds the file open: it
  // may then be neither deleted nor moved.
  bool HeldWithoutDeleteSharing(const std::string& key) const;

  CallObserver* observer_ = nullptr;
  std::uintptr_t nextHandle_ = 0x100;
};

// Names, contents, attributes and times of every file and folder: what a
// test compares before and after a run that must change nothing.
std::map<std::string, std::string> FileTree(const WindowsModel& os);

}  // namespace model

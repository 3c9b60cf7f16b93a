#include "model/windows_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/file_system_name.h"
#include "platform/platform_calls.h"
#include "platform/profile_lines.h"
#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "text/code_page.h"

namespace model {
namespace {

// Registry paths compare without regard to case, and a trailing backslash
// names the same key.
std::string RegistryKey(std::string_view path) {
  while (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  return FoldCase(CodePage::SingleByte(), path);
}

using common::ProgramOfCommandLine;

using win::kErrorDirectory;
using win::kErrorDirNotEmpty;
using win::kErrorInvalidHandle;
using win::kErrorInvalidParameter;
using win::kErrorMrMidNotFound;
using win::kErrorNotLocked;
using win::kErrorResourceLangNotFound;
using win::kFileAppendData;
using win::kFileFlagBackupSemantics;
using win::kFileReadData;
using win::kFileWriteData;
using win::kGenericAll;
using win::kStillActive;
constexpr std::uint32_t kDefaultFileAttributes = win::kFileAttributeArchive;

bool Reads(std::uint32_t access) {
  return (access & (win::kGenericRead | kGenericAll | kFileReadData)) != 0;
}
bool Writes(std::uint32_t access) {
  return (access & (win::kGenericWrite | kGenericAll | kFileWriteData | kFileAppendData)) != 0;
}
bool AppendsOnly(std::uint32_t access) {
  return (access & (win::kGenericWrite | kGenericAll | kFileWriteData)) == 0;
}

// The text of each character of `text`, one or two bytes each, case folded.
std::vector<std::string> FoldedChars(const CodePage& cp, std::string_view text) {
  std::vector<std::string> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = cp.CharLength(text, pos);
    chars.push_back(FoldCase(cp, text.substr(pos, length)));
    pos += length;
  }
  return chars;
}

bool MatchChars(const std::vector<std::string>& pattern, const std::vector<std::string>& name) {
  std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == "*") {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*")
    ++p;
  return p == pattern.size();
}

// The longest start of the text, in whole characters, within `bytes`.
std::string WholeCharsWithin(const CodePage& cp, const std::string& text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = cp.CharLength(text, end);
    if (end + length > bytes)
      break;
    end += length;
  }
  return text.substr(0, end);
}

// A profile file's text as the profile calls read it: in Unicode (a UTF-8
// or UTF-16 file by its byte-order mark, any other in the ANSI code page),
// then back in the ANSI code page. Under code page 932 a lead byte takes
// whatever byte follows it, a line end too, as its second byte. `inexact`,
// where given, marks the bytes of each character the code page cannot hold.
std::string ProfileText(std::uint32_t codePage, const std::string& content,
                        std::vector<bool>* inexact = nullptr) {
  std::string utf8;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    utf8 = content.substr(3);
  } else if (content.compare(0, 2, "\xFF\xFE") == 0) {
    for (std::size_t pos = 2; pos + 1 < content.size(); pos += 2) {
      char32_t unit = static_cast<unsigned char>(content[pos]) |
                      static_cast<unsigned char>(content[pos + 1]) << 8;
      if (unit >= 0xD800 && unit < 0xDC00 && pos + 3 < content.size()) {
        const char32_t low = static_cast<unsigned char>(content[pos + 2]) |
                             static_cast<unsigned char>(content[pos + 3]) << 8;
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          pos += 2;
        }
      }
      common::AppendUtf8Char(utf8, unit);
    }
  } else if (common::KnowsCodePageTables(codePage)) {
    utf8 = common::AnsiToUtf8Text(codePage, content);
  } else {
    return content;
  }
  if (inexact == nullptr)
    return common::Utf8ToAnsiText(codePage, utf8).bytes;
  std::string text;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::string character;
    common::AppendUtf8Char(character, common::NextUtf8Char(utf8, pos));
    const common::AnsiConversion ansi = common::Utf8ToAnsiText(codePage, character);
    text += ansi.bytes;
    inexact->resize(text.size(), !ansi.exact);
  }
  return text;
}

// As Wine lists a folder: by the names in UTF-16, each unit in upper case,
// compared as numbers (so "_" sorts after the letters, and "\u00E9" after
// "~"). A name the code page cannot hold sorts by its own characters.
std::u16string ListingKey(const CodePage& cp, const FileEntry& entry) {
  std::u16string key;
  const auto add = [&key](char32_t c) {
    c = common::UpperCaseOf(c);
    if (c < 0x10000) {
      key += static_cast<char16_t>(c);
    } else {
      key += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      key += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  };
  if (!entry.unicodeName.empty()) {
    for (std::size_t pos = 0; pos < entry.unicodeName.size();)
      add(common::NextUtf8Char(entry.unicodeName, pos));
    return key;
  }
  const std::string& name = entry.name;
  for (std::size_t pos = 0; pos < name.size();) {
    if (common::KnowsCodePageTables(cp.id())) {
      add(common::AnsiCharAsWindowsReads(cp.id(), name, pos));
    } else {
      add(static_cast<unsigned char>(name[pos++]));
    }
  }
  return key;
}

// The ANSI file calls refuse a path that does not fit MAX_PATH, and a name
// with a wildcard in it: the '?' a code page gives for a character it
// cannot hold is one.
std::optional<common::WinError> AnsiPathError(const CodePage& cp, const std::string& path) {
  if (path.size() >= win::kMaxPath)
    return common::WinError{win::kErrorFilenameExcedRange};
  if (common::HoldsCharacterNoNameHolds(cp, path))
    return common::WinError{win::kErrorInvalidName};
  return std::nullopt;
}

common::FindData ToFindData(const FileEntry& entry, const std::string& name) {
  common::FindData data;
  data.attributes = entry.attributes;
  data.lastWriteTime = entry.lastWriteTime;
  data.size = entry.folder ? 0 : entry.size;
  data.fileName = name;
  return data;
}

}  // namespace

std::string FoldCase(const CodePage& cp, std::string_view text) {
  std::string folded(text);
  for (std::size_t pos = 0; pos < folded.size();) {
    const std::size_t length = cp.CharLength(folded, pos);
    if (length == 1 && folded[pos] >= 'A' && folded[pos] <= 'Z')
      folded[pos] += 'a' - 'A';
    pos += length;
  }
  return folded;
}

bool WildcardMatch(const CodePage& cp, std::string_view pattern, std::string_view name) {
  const std::vector<std::string> nameChars = FoldedChars(cp, name);
  if (MatchChars(FoldedChars(cp, pattern), nameChars))
    return true;
  // As on Windows, a trailing ".*" also matches a name without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return MatchChars(FoldedChars(cp, pattern.substr(0, pattern.size() - 2)), nameChars);
  }
  return false;
}

// ---------------------------------------------------------------- registry state

RegKey& RegistryState::AddKey(const std::string& path) {
  const std::string key = RegistryKey(path);
  auto [it, inserted] = keys.try_emplace(key);
  if (inserted)
    it->second.path = path;
  return it->second;
}

void RegistryState::SetValue(const std::string& path, const std::string& name, std::uint32_t type,
                             std::string bytes) {
  RegKey& key = AddKey(path);
  RegValue& value = key.values[FoldCase(CodePage::SingleByte(), name)];
  if (value.name.empty())
    value.name = name;
  value.type = type;
  value.bytes = std::move(bytes);
  value.heldExactly = true;
}

void RegistryState::SetString(const std::string& path, const std::string& name,
                              const std::string& text) {
  SetValue(path, name, win::kRegSz, text + std::string(1, '\0'));
}

void RegistryState::SetStringNotInCodePage(const std::string& path, const std::string& name,
                                           const std::string& bestFit) {
  SetString(path, name, bestFit);
  AddKey(path).values.at(FoldCase(CodePage::SingleByte(), name)).heldExactly = false;
}

void RegistryState::DenyRead(const std::string& path) {
  AddKey(path).grantedAccess &= ~win::kKeyRead;
}

void RegistryState::ChangeBetweenCalls(const std::string& path, const std::string& name,
                                       std::string bytes) {
  const std::string wantedKey = FoldCase(CodePage::SingleByte(), path);
  const std::string wantedValue = FoldCase(CodePage::SingleByte(), name);
  afterSizingCall = [wantedKey, wantedValue, bytes = std::move(bytes)](
                        RegistryState& state, const std::string& keyPath,
                        const std::string& valueName) {
    if (keyPath != wantedKey || FoldCase(CodePage::SingleByte(), valueName) != wantedValue)
      return;
    state.keys[keyPath].values[wantedValue].bytes = bytes;
  };
}

RegKey* RegistryState::Find(const std::string& path) {
  const auto it = keys.find(RegistryKey(path));
  return it == keys.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- calls by name

static_assert(static_cast<std::size_t>(Op::kCount) == common::kPlatformCallCount);

const char* OperationName(Op op) {
  return common::kPlatformCalls[static_cast<std::size_t>(op)].name;
}

const FileEntry* WindowsModel::OpenFileEntry(KernelHandle file) const {
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return nullptr;
  const auto entry = files.entries.find(open->second.fileKey);
  return entry == files.entries.end() ? nullptr : &entry->second;
}

// ---------------------------------------------------------------- file set-up

common::WinError WindowsModel::MissingError(const std::string& key) const {
  const auto parent = files.entries.find(ParentKey(key));
  const bool folderThere = parent != files.entries.end() && parent->second.folder;
  return common::WinError{folderThere ? win::kErrorFileNotFound : win::kErrorPathNotFound};
}

std::string WindowsModel::ParentKey(const std::string& key) const {
  const std::size_t slash = common::mbcs::FindLastOf(locale.codePage, key, "\\");
  if (slash == common::mbcs::npos || slash <= 1)
    return std::string();
  return key.substr(0, slash);
}

FileEntry& WindowsModel::AddFolder(const std::string& path) {
  const CodePage& cp = locale.codePage;
  // Named as the file system names it, as Key finds it.
  std::string original = common::FileSystemPath(cp, path);
  while (original.size() > 1 && common::mbcs::EndsWithOneOf(cp, original, "\\"))
    original.pop_back();
  const std::size_t slash = common::mbcs::FindLastOf(cp, original, "\\");
  const std::string key = Key(original);
  const std::string parent = ParentKey(key);
  if (!parent.empty() && files.entries.count(parent) == 0)
    AddFolder(original.substr(0, slash));
  auto [it, inserted] = files.entries.try_emplace(key);
  FileEntry& entry = it->second;
  if (inserted) {
    entry.path = original;
    entry.name = slash == common::mbcs::npos ? original : original.substr(slash + 1);
    entry.created = ++files.entriesCreated;
  }
  entry.folder = true;
  entry.attributes = win::kFileAttributeDirectory;
  entry.content.clear();
  entry.size = 0;
  return entry;
}

FileEntry& WindowsModel::AddFile(const std::string& path, std::string content,
                                 std::uint64_t lastWriteTime) {
  FileEntry& entry = AddFolder(path);
  entry.folder = false;
  entry.attributes = kDefaultFileAttributes;
  entry.size = content.size();
  entry.content = std::move(content);
  entry.lastWriteTime = lastWriteTime;
  return entry;
}

void WindowsModel::Remove(const std::string& path) {
  const std::string key = Key(path);
  const std::string prefix = key + "\\";
  for (auto it = files.entries.begin(); it != files.entries.end();) {
    if (it->first == key || it->first.compare(0, prefix.size(), prefix) == 0) {
      it = files.entries.erase(it);
    } else {
      ++it;
    }
  }
}

FileEntry* WindowsModel::FindEntry(const std::string& path) {
  const auto it = files.entries.find(Key(path));
  return it == files.entries.end() ? nullptr : &it->second;
}

void WindowsModel::HoldOpen(const std::string& path, std::uint32_t access, std::uint32_t share) {
  FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    throw std::invalid_argument("no file " + path);
  entry->otherProcesses.push_back(FileHolder{access, share});
}

ProgramScript& WindowsModel::AddProgram(const std::string& path, std::uint32_t exitCode) {
  // A program is a file too, there to be seen by a look before the start.
  if (files.entries.count(Key(path)) == 0)
    AddFile(path);
  ProgramScript& script = processes.scripts[Key(path)];
  script.exitCode = exitCode;
  return script;
}

bool WindowsModel::SharingConflict(const std::string& key, const FileHolder& wanted) const {
  std::vector<FileHolder> holders;
  if (const auto it = files.entries.find(key); it != files.entries.end()) {
    holders = it->second.otherProcesses;
  }
  for (const auto& [handle, object] : kernel.open) {
    if (object.kind == KernelObject::Kind::kFile && object.fileKey == key) {
      holders.push_back(object.holder);
    }
  }
  // Only handles with data access take part in sharing, on either side.
  if (!Reads(wanted.access) && !Writes(wanted.access))
    return false;
  for (const FileHolder& held : holders) {
    if (!Reads(held.access) && !Writes(held.access))
      continue;
    if (Reads(wanted.access) && (held.share & win::kFileShareRead) == 0)
      return true;
    if (Writes(wanted.access) && (held.share & win::kFileShareWrite) == 0)
      return true;
    if (Reads(held.access) && (wanted.share & win::kFileShareRead) == 0)
      return true;
    if (Writes(held.access) && (wanted.share & win::kFileShareWrite) == 0)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- start-up

std::string WindowsModel::GetCommandLineA() {
  Enter(Op::kGetCommandLineA);
  return startup.commandLine;
}

std::string WindowsModel::GetCommandLineUtf8() {
  Enter(Op::kGetCommandLineUtf8);
  if (startup.wideCommandLine)
    return *startup.wideCommandLine;
  return common::AnsiToUtf8Text(locale.codePage.id(), startup.commandLine);
}

std::string WindowsModel::GetCommandLineNoBestFit() {
  Enter(Op::kGetCommandLineNoBestFit);
  if (!startup.wideCommandLine)
    return startup.commandLine;
  // Without best fit, "*" for what the code page cannot hold.
  const std::string& utf8 = *startup.wideCommandLine;
  std::string ansi;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::string character;
    common::AppendUtf8Char(character, common::NextUtf8Char(utf8, pos));
    const common::AnsiConversion converted =
        common::Utf8ToAnsiText(locale.codePage.id(), character);
    ansi += converted.exact ? converted.bytes : std::string("*");
  }
  return ansi;
}

ModuleHandle WindowsModel::GetModuleHandleA() {
  if (Enter(Op::kGetModuleHandleA))
    return ModuleHandle{};
  return startup.module;
}

common::ErrorOr<std::string> WindowsModel::GetModuleFileNameNoBestFit(std::uint32_t bufferChars) {
  startup.moduleFileNameBufferSizes.push_back(bufferChars);
  if (const auto error = Enter(Op::kGetModuleFileNameNoBestFit))
    return *error;
  if (startup.moduleFileName.empty())
    return common::WinError{win::kErrorModNotFound};
  if (!startup.moduleFileNameHeldExactly)
    return common::WinError{win::kErrorNoUnicodeTranslation};
  if (startup.moduleFileName.size() >= bufferChars)
    return common::WinError{win::kErrorInsufficientBuffer};
  return startup.moduleFileName;
}

common::ErrorOr<std::string> WindowsModel::GetModuleFileNameA(std::uint32_t bufferChars) {
  startup.moduleFileNameBufferSizes.push_back(bufferChars);
  if (const auto error = Enter(Op::kGetModuleFileNameA))
    return *error;
  if (startup.moduleFileName.empty())
    return common::WinError{win::kErrorModNotFound};
  // A path that does not fit the buffer with its NUL is reported, not cut.
  if (startup.moduleFileName.size() >= bufferChars)
    return common::WinError{win::kErrorInsufficientBuffer};
  return startup.moduleFileName;
}

void WindowsModel::WriteStdout(const std::string& bytes) {
  if (Enter(Op::kWriteStdout))
    return;
  startup.stdoutBytes += bytes;
}

void WindowsModel::WriteStderr(const std::string& bytes) {
  if (Enter(Op::kWriteStderr))
    return;
  startup.stderrBytes += bytes;
}

// ---------------------------------------------------------------- UI

std::uint16_t WindowsModel::GetThreadUILanguage() {
  Enter(Op::kGetThreadUILanguage);
  return ui.threadUiLanguage;
}

// Strings are kept in blocks of sixteen, one for each language: a block
// the language has lacks the string's name; a block only other languages
// have lacks the language.
common::WinError WindowsModel::MissingStringError(std::uint32_t id, std::uint16_t language) const {
  bool inLanguage = false;
  bool inOthers = false;
  for (const auto& [entry, text] : ui.strings) {
    if (entry.second / 16 != id / 16)
      continue;
    (entry.first == language ? inLanguage : inOthers) = true;
  }
  if (!inLanguage && inOthers)
    return common::WinError{kErrorResourceLangNotFound};
  return common::WinError{win::kErrorResourceNameNotFound};
}

common::ErrorOr<std::string> WindowsModel::LoadStringA(ModuleHandle module, std::uint32_t id,
                                                       std::uint16_t language) {
  ui.loadStringCalls.push_back(LoadStringCall{module, id, language});
  if (const auto error = Enter(Op::kLoadStringA))
    return *error;
  // A null module stands for the program's own file, as in Windows.
  if (module != startup.module && module != ModuleHandle{})
    return common::WinError{win::kErrorResourceNameNotFound};
  const auto it = ui.strings.find({language, id});
  if (it == ui.strings.end())
    return MissingStringError(id, language);
  return it->second;
}

common::ErrorOr<int> WindowsModel::MessageBoxA(WindowHandle owner, const std::string& text,
                                               const std::string& caption, std::uint32_t type) {
  ui.messageBoxes.push_back(MessageBoxCall{owner, text, caption, type});
  if (const auto error = Enter(Op::kMessageBoxA))
    return *error;
  constexpr int kIdOk = 1;  // the user closes every box with OK
  return kIdOk;
}

// ---------------------------------------------------------------- console

common::ErrorOr<std::string> WindowsModel::GetConsoleTitleA(std::uint32_t bufferSize) {
  console.titleBufferSizes.push_back(bufferSize);
  if (const auto error = Enter(Op::kGetConsoleTitleA))
    return *error;
  if (!console.title)
    return common::WinError{kErrorInvalidHandle};
  // As Wine reads it: at most bufferSize - 1 characters, in as many whole
  // characters as fit the buffer. A NUL fits behind single-byte text, while
  // double-byte text can fill the buffer with none.
  const CodePage& cp = locale.codePage;
  std::size_t end = 0;
  for (std::uint32_t chars = 0; end < console.title->size() && chars + 1 < bufferSize; ++chars)
    end += cp.CharLength(*console.title, end);
  return WholeCharsWithin(cp, console.title->substr(0, end), bufferSize);
}

common::Status WindowsModel::SetConsoleTitleA(const std::string& title) {
  console.titlesSet.push_back(title);
  if (const auto error = Enter(Op::kSetConsoleTitleA))
    return *error;
  if (!console.title)
    return common::WinError{kErrorInvalidHandle};
  console.title = title;
  return common::Success();
}

common::ErrorOr<std::uint32_t> WindowsModel::GetConsoleProcessList() {
  if (const auto error = Enter(Op::kGetConsoleProcessList))
    return *error;
  if (!console.title)
    return common::WinError{kErrorInvalidHandle};
  return console.attachedProcesses;
}

WindowHandle WindowsModel::FindWindowA(const std::optional<std::string>& className,
                                       const std::string& windowName) {
  console.findWindowCalls.push_back(FindWindowCall{className, windowName});
  if (Enter(Op::kFindWindowA))
    return WindowHandle{};
  if (!console.title || *console.title != windowName)
    return WindowHandle{};
  if (className && *className != "ConsoleWindowClass")
    return WindowHandle{};
  return console.window;
}

bool WindowsModel::ShowWindow(WindowHandle window, int showCommand) {
  console.showWindowCalls.push_back(ShowWindowCall{window, showCommand});
  if (Enter(Op::kShowWindow))
    return false;
  return window != WindowHandle{} && window == console.window;
}

std::uint32_t WindowsModel::GetTickCount() {
  Enter(Op::kGetTickCount);
  return console.tickCount;
}

std::uint32_t WindowsModel::GetCurrentProcessId() {
  Enter(Op::kGetCurrentProcessId);
  return console.processId;
}

void WindowsModel::Sleep(std::uint32_t milliseconds) {
  Enter(Op::kSleep);
  console.sleeps.push_back(milliseconds);
}

namespace {
constexpr common::WindowStationHandle kWindowStation{0x60};
}  // namespace

common::WindowStationHandle WindowsModel::GetProcessWindowStation() {
  if (Enter(Op::kGetProcessWindowStation))
    return common::WindowStationHandle{};
  return kWindowStation;
}

common::ErrorOr<std::uint32_t> WindowsModel::GetUserObjectInformationA(
    common::WindowStationHandle object) {
  if (const auto error = Enter(Op::kGetUserObjectInformationA))
    return *error;
  if (object != kWindowStation)
    return common::WinError{kErrorInvalidHandle};
  return console.windowStationFlags;
}

// ---------------------------------------------------------------- locale

std::uint32_t WindowsModel::GetSystemDefaultLCID() {
  Enter(Op::kGetSystemDefaultLCID);
  return locale.systemLcid;
}

CodePage WindowsModel::GetAnsiCodePage() {
  Enter(Op::kGetAnsiCodePage);
  return locale.codePage;
}

// ---------------------------------------------------------------- profile

std::string WindowsModel::GetPrivateProfileStringA(const std::string& section,
                                                   const std::string& key,
                                                   const std::string& defaultValue,
                                                   std::uint32_t bufferSize,
                                                   const std::string& path) {
  const bool failed = Enter(Op::kGetPrivateProfileStringA).has_value();
  return *ReadProfile(section, key, defaultValue, bufferSize, path, false, failed);
}

common::ErrorOr<std::string> WindowsModel::GetPrivateProfileStringNoBestFit(
    const std::string& section, const std::string& key, const std::string& defaultValue,
    std::uint32_t bufferSize, const std::string& path) {
  if (const auto error = Enter(Op::kGetPrivateProfileStringNoBestFit)) {
    files.profileCalls.push_back(ProfileCall{section, key, defaultValue, bufferSize, path});
    return *error;
  }
  std::optional<std::string> value =
      ReadProfile(section, key, defaultValue, bufferSize, path, true, false);
  if (!value)
    return common::WinError{win::kErrorNoUnicodeTranslation};
  return *value;
}

std::optional<std::string> WindowsModel::ReadProfile(
    const std::string& section, const std::string& key, const std::string& defaultValue,
    std::uint32_t bufferSize, const std::string& path, bool exact, bool failed) {
  files.profileCalls.push_back(ProfileCall{section, key, defaultValue, bufferSize, path});
  // Only whole characters: a double-byte character that does not fit is
  // left out.
  const auto cut = [this, bufferSize](const std::string& text) {
    return WholeCharsWithin(locale.codePage, text, common::ProfileBytesKept(bufferSize));
  };
  // Windows drops trailing blanks of the default.
  std::string fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ')
    fallback.pop_back();

  const FileEntry* entry = FindEntry(path);
  // No path of MAX_PATH characters or more is opened.
  if (failed || entry == nullptr || entry->folder || path.size() >= win::kMaxPath) {
    return cut(fallback);
  }
  const CodePage& cp = locale.codePage;
  const std::string wantedSection = FoldCase(cp, section);
  const std::string wantedKey = FoldCase(cp, key);
  bool inSection = false;
  bool sectionSeen = false;
  std::vector<bool> inexact;
  const std::string text = ProfileText(cp.id(), entry->content, exact ? &inexact : nullptr);
  for (const common::ProfileLine& line : common::ScanProfileLines(text)) {
    if (line.kind == common::ProfileLine::Kind::kHeader) {
      // Only the first section of a name is read, as Wine reads them.
      inSection =
          !sectionSeen && FoldCase(cp, common::TrimProfileBlanks(line.name)) == wantedSection;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection || !line.value || FoldCase(cp, line.name) != wantedKey)
      continue;
    // What the call copies out, as a view into the text: where a character
    // of it did not convert exactly, the exact read refuses the value.
    std::string_view value = common::DropProfileQuotes(*line.value);
    value = value.substr(0, value.find('\0'));
    const auto offset = static_cast<std::size_t>(value.data() - text.data());
    const auto at = [&inexact](std::size_t pos) {
      return inexact.begin() + static_cast<std::ptrdiff_t>(std::min(pos, inexact.size()));
    };
    if (std::find(at(offset), at(offset + value.size()), true) != at(offset + value.size()))
      return std::nullopt;
    return cut(std::string(value));
  }
  return cut(fallback);
}

// ---------------------------------------------------------------- registry

common::ErrorOr<common::UniqueRegKey> WindowsModel::RegOpenKeyExA(common::RegRoot root,
                                                                  const std::string& subKey,
                                                                  std::uint32_t options,
                                                                  std::uint32_t samDesired) {
  registry.opens.push_back(RegOpenCall{root, subKey, options, samDesired});
  if (const auto error = Enter(Op::kRegOpenKeyExA))
    return *error;
  if (root != common::RegRoot::kLocalMachine)
    return common::WinError{win::kErrorFileNotFound};
  RegKey* key = registry.Find(subKey);
  if (key == nullptr)
    return common::WinError{win::kErrorFileNotFound};
  if ((samDesired & ~key->grantedAccess) != 0)
    return common::WinError{win::kErrorAccessDenied};
  const RegKeyHandle handle{NextHandleValue()};
  registry.openHandles[handle] = FoldCase(CodePage::SingleByte(), subKey);
  registry.handleAccess[handle] = samDesired;
  return common::UniqueRegKey(*this, handle);
}

common::ErrorOr<common::RegValueInfo> WindowsModel::RegQueryValueExA(RegKeyHandle key,
                                                                     const std::string& valueName,
                                                                     bool wantType,
                                                                     unsigned char* data,
                                                                     std::uint32_t dataSize) {
  return QueryValue(Op::kRegQueryValueExA, key, valueName, wantType, data, dataSize);
}

common::ErrorOr<common::RegValueInfo> WindowsModel::RegQueryValueExNoBestFit(
    RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  return QueryValue(Op::kRegQueryValueExNoBestFit, key, valueName, wantType, data, dataSize);
}

common::ErrorOr<common::RegValueInfo> WindowsModel::QueryValue(Op op, RegKeyHandle key,
                                                               const std::string& valueName,
                                                               bool wantType, unsigned char* data,
                                                               std::uint32_t dataSize) {
  const auto open = registry.openHandles.find(key);
  const std::string keyPath = open == registry.openHandles.end() ? std::string() : open->second;
  registry.queries.push_back(RegQueryCall{keyPath, valueName, wantType, data == nullptr, dataSize});
  if (const auto error = Enter(op))
    return *error;
  if (open == registry.openHandles.end())
    return common::WinError{kErrorInvalidHandle};
  const RegKey* regKey = registry.Find(keyPath);
  const auto value = regKey == nullptr
                         ? std::map<std::string, RegValue>::const_iterator()
                         : regKey->values.find(FoldCase(CodePage::SingleByte(), valueName));
  if (regKey == nullptr || value == regKey->values.end())
    return common::WinError{win::kErrorFileNotFound};
  if (op == Op::kRegQueryValueExNoBestFit && !value->second.heldExactly)
    return common::WinError{win::kErrorNoUnicodeTranslation};
  const std::string& bytes = value->second.bytes;
  common::RegValueInfo info;
  if (wantType)
    info.type = value->second.type;
  info.size = static_cast<std::uint32_t>(bytes.size());
  if (data == nullptr) {
    if (registry.afterSizingCall)
      registry.afterSizingCall(registry, keyPath, valueName);
    return info;
  }
  if (dataSize < bytes.size())
    return common::WinError{win::kErrorMoreData};
  if (!bytes.empty())
    // Raw value data, stored with or without its NUL.
    std::memcpy(data, bytes.data(), bytes.size());  // NOLINT(bugprone-not-null-terminated-result)
  return info;
}

common::Status WindowsModel::RegCloseKey(RegKeyHandle key) {
  const auto error = Enter(Op::kRegCloseKey);
  // A close made to fail still lets the handle go: it is no leak.
  registry.handleAccess.erase(key);
  if (registry.openHandles.erase(key) == 0) {
    ++registry.badCloses;
    return common::WinError{kErrorInvalidHandle};
  }
  if (error)
    return *error;
  return common::Success();
}

// ---------------------------------------------------------------- files

common::ErrorOr<common::FindFirstResult> WindowsModel::FindFirstFileA(const std::string& pattern) {
  return FindFirst(Op::kFindFirstFileA, pattern);
}

common::ErrorOr<common::FindFirstResult> WindowsModel::FindFirstFileNoBestFit(
    const std::string& pattern) {
  return FindFirst(Op::kFindFirstFileNoBestFit, pattern);
}

common::ErrorOr<common::FindFirstResult> WindowsModel::FindFirst(Op op,
                                                                 const std::string& pattern) {
  files.findPatterns.push_back(pattern);
  if (const auto error = Enter(op))
    return *error;
  if (pattern.size() >= win::kMaxPath)
    return common::WinError{win::kErrorFilenameExcedRange};
  const CodePage& cp = locale.codePage;
  // Windows takes "/" for a separator as well.
  const std::size_t slash = common::mbcs::FindLastOf(cp, pattern, "\\/");
  if (slash == common::mbcs::npos)
    return common::WinError{win::kErrorPathNotFound};  // the current directory is not modelled
  const std::string folderKey = Key(pattern.substr(0, slash + 1));
  const std::string namePattern = pattern.substr(slash + 1);
  const auto folder = files.entries.find(folderKey);
  if (folder == files.entries.end() || !folder->second.folder)
    return common::WinError{win::kErrorPathNotFound};

  // The keys below the folder lie together in the map, after the folder's
  // own key and a backslash: a listing reads only them, so a walk of a
  // large tree takes time that grows with its entries.
  const std::string below =
      !folderKey.empty() && folderKey.back() == '\\' ? folderKey : folderKey + '\\';
  std::vector<const FileEntry*> children;
  for (auto it = files.entries.lower_bound(below);
       it != files.entries.end() && it->first.compare(0, below.size(), below) == 0; ++it) {
    if (it->first != folderKey && ParentKey(it->first) == folderKey)
      children.push_back(&it->second);
  }
  std::sort(children.begin(), children.end(), [&](const FileEntry* a, const FileEntry* b) {
    if (files.listInCreationOrder)
      return a->created < b->created;
    return ListingKey(cp, *a) < ListingKey(cp, *b);
  });

  std::vector<common::FindData> matches;
  // A drive's root folder has no "." and ".." entries.
  if (!ParentKey(folderKey).empty()) {
    for (const char* dots : {".", ".."}) {
      if (WildcardMatch(cp, namePattern, dots))
        matches.push_back(ToFindData(folder->second, dots));
    }
  }
  const bool exact = op == Op::kFindFirstFileNoBestFit;
  for (const FileEntry* child : children) {
    if (!WildcardMatch(cp, namePattern, child->name))
      continue;
    common::FindData data = ToFindData(*child, child->name);
    // The UTF-16 name without best fit: "?" for what the code page cannot hold.
    if (exact && !child->unicodeName.empty()) {
      const common::AnsiConversion name = common::Utf8ToAnsiText(cp.id(), child->unicodeName);
      data.fileName = name.bytes;
      data.nameHeldExactly = name.exact;
    }
    matches.push_back(std::move(data));
  }
  if (matches.empty())
    return common::WinError{win::kErrorFileNotFound};

  const FindHandle handle{NextHandleValue()};
  files.openSearches[handle].rest.assign(matches.begin() + 1, matches.end());
  return common::FindFirstResult{common::UniqueFind(*this, handle), matches.front()};
}

common::ErrorOr<common::FindData> WindowsModel::FindNextFileA(FindHandle search) {
  return FindNext(Op::kFindNextFileA, search);
}

common::ErrorOr<common::FindData> WindowsModel::FindNextFileNoBestFit(FindHandle search) {
  return FindNext(Op::kFindNextFileNoBestFit, search);
}

common::ErrorOr<common::FindData> WindowsModel::FindNext(Op op, FindHandle search) {
  if (const auto error = Enter(op))
    return *error;
  const auto it = files.openSearches.find(search);
  if (it == files.openSearches.end())
    return common::WinError{kErrorInvalidHandle};
  if (it->second.rest.empty())
    return common::WinError{win::kErrorNoMoreFiles};
  common::FindData next = it->second.rest.front();
  it->second.rest.erase(it->second.rest.begin());
  return next;
}

common::Status WindowsModel::FindClose(FindHandle search) {
  const auto error = Enter(Op::kFindClose);
  if (files.openSearches.erase(search) == 0) {
    ++files.badFindCloses;
    return common::WinError{kErrorInvalidHandle};
  }
  if (error)
    return *error;
  return common::Success();
}

bool WindowsModel::PathFileExistsA(const std::string& path) {
  files.existsQueries.push_back(path);
  if (Enter(Op::kPathFileExistsA) || path.empty())
    return false;
  const auto entry = files.entries.find(Key(path));
  if (entry == files.entries.end())
    return false;
  // A trailing backslash names a folder: a file of that name is not there.
  return entry->second.folder || !common::mbcs::EndsWithOneOf(locale.codePage, path, "\\/");
}

bool WindowsModel::PathIsRelativeA(const std::string& path) {
  Enter(Op::kPathIsRelativeA);
  if (path.empty() || locale.codePage.IsLeadByte(static_cast<unsigned char>(path[0])))
    return true;
  return !(path[0] == '\\' || (path.size() >= 2 && path[1] == ':'));
}

common::Status WindowsModel::CopyFileA(const std::string& source, const std::string& destination,
                                       bool failIfExists) {
  files.copies.push_back(CopyFileCall{source, destination, failIfExists, false});
  if (const auto error = Enter(Op::kCopyFileA))
    return *error;
  // The source is read into a buffer one wide character longer than
  // MAX_PATH, so only the characters no name holds are refused; the
  // destination is held to the limit as Windows holds it.
  if (common::HoldsCharacterNoNameHolds(locale.codePage, source))
    return common::WinError{win::kErrorInvalidName};
  if (const auto error = AnsiPathError(locale.codePage, destination))
    return *error;
  const std::string sourceKey = Key(source);
  const std::string destinationKey = Key(destination);
  const auto from = files.entries.find(sourceKey);
  if (from == files.entries.end())
    return common::WinError{win::kErrorFileNotFound};
  if (from->second.folder)
    return common::WinError{win::kErrorAccessDenied};
  const std::string parent = ParentKey(destinationKey);
  if (!parent.empty()) {
    const auto folder = files.entries.find(parent);
    if (folder == files.entries.end() || !folder->second.folder)
      return common::WinError{win::kErrorPathNotFound};
  }
  if (const auto to = files.entries.find(destinationKey); to != files.entries.end()) {
    if (failIfExists)
      return common::WinError{win::kErrorFileExists};
    if (to->second.folder || (to->second.attributes & win::kFileAttributeReadonly) != 0)
      return common::WinError{win::kErrorAccessDenied};
  }
  // The copy reads and writes sharing both, as Wine's CopyFileA opens them.
  constexpr std::uint32_t kShareBoth = win::kFileShareRead | win::kFileShareWrite;
  if (SharingConflict(sourceKey, FileHolder{win::kGenericRead, kShareBoth}) ||
      SharingConflict(destinationKey, FileHolder{win::kGenericWrite, kShareBoth})) {
    return common::WinError{win::kErrorSharingViolation};
  }
  const FileEntry copied = from->second;
  FileEntry& target = AddFile(destination, copied.content, copied.lastWriteTime);
  target.size = copied.size;
  target.attributes = copied.attributes;
  files.copies.back().ok = true;
  return common::Success();
}

common::ErrorOr<common::UniqueKernelHandle> WindowsModel::CreateFileA(
    const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
    std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  files.createFileCalls.push_back(
      CreateFileCall{path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes});
  if (const auto error = Enter(Op::kCreateFileA))
    return *error;
  if (creationDisposition < win::kCreateNew || creationDisposition > win::kOpenAlways)
    return common::WinError{kErrorInvalidParameter};
  if (common::HoldsCharacterNoNameHolds(locale.codePage, path))
    return common::WinError{win::kErrorInvalidName};
  const std::string key = Key(path);
  const bool exists = files.entries.count(key) != 0;
  if (exists && creationDisposition == win::kCreateNew)
    return common::WinError{win::kErrorFileExists};
  const bool creates = creationDisposition != win::kOpenExisting;
  if (!exists && creates) {
    const auto parent = files.entries.find(ParentKey(key));
    if (parent == files.entries.end() || !parent->second.folder)
      return common::WinError{win::kErrorPathNotFound};
  }
  if (!exists && !creates)
    return MissingError(key);
  if (!exists)
    AddFile(path, std::string(), files.clock).attributes |=
        flagsAndAttributes &
        (win::kFileAttributeReadonly | win::kFileAttributeHidden | win::kFileAttributeSystem);
  const auto entry = files.entries.find(key);
  if (entry->second.folder && (flagsAndAttributes & kFileFlagBackupSemantics) == 0)
    return common::WinError{win::kErrorAccessDenied};
  const FileHolder wanted{desiredAccess, shareMode};
  if (Writes(desiredAccess) &&
      (entry->second.folder || (entry->second.attributes & win::kFileAttributeReadonly) != 0)) {
    return common::WinError{win::kErrorAccessDenied};
  }
  if (SharingConflict(key, wanted))
    return common::WinError{win::kErrorSharingViolation};
  if (exists && creationDisposition == win::kCreateAlways) {
    entry->second.content.clear();
    entry->second.size = 0;
    entry->second.lastWriteTime = files.clock;
  }
  const KernelHandle handle{NextHandleValue()};
  KernelObject object{KernelObject::Kind::kFile, key, wanted};
  object.deleteOnClose = (flagsAndAttributes & win::kFileFlagDeleteOnClose) != 0;
  kernel.open[handle] = object;
  return common::UniqueKernelHandle(*this, handle);
}

common::ErrorOr<std::uint32_t> WindowsModel::ReadFile(KernelHandle file, unsigned char* buffer,
                                                      std::uint32_t size) {
  if (const auto error = Enter(Op::kReadFile))
    return *error;
  const auto open = kernel.open.find(file);
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr || !Reads(open->second.holder.access))
    return common::WinError{entry == nullptr ? kErrorInvalidHandle : win::kErrorAccessDenied};
  const std::uint64_t position =
      std::min<std::uint64_t>(open->second.position, entry->content.size());
  const auto count =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(size, entry->content.size() - position));
  // Raw bytes, no text: nothing to terminate.
  if (count > 0) {
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buffer, entry->content.data() + position, count);
  }
  open->second.position = position + count;
  return count;
}

bool WindowsModel::HeldWithoutDeleteSharing(const std::string& key) const {
  if (const auto it = files.entries.find(key); it != files.entries.end()) {
    for (const FileHolder& held : it->second.otherProcesses) {
      if ((held.share & win::kFileShareDelete) == 0)
        return true;
    }
  }
  for (const auto& [handle, object] : kernel.open) {
    if (object.kind == KernelObject::Kind::kFile && object.fileKey == key &&
        (object.holder.share & win::kFileShareDelete) == 0) {
      return true;
    }
  }
  return false;
}

common::Status WindowsModel::MoveFileExA(const std::string& existing, const std::string& newName,
                                         std::uint32_t flags) {
  if (const auto error = Enter(Op::kMoveFileExA))
    return *error;
  if ((flags & win::kMovefileDelayUntilReboot) != 0)
    return RegisterRestartMove(existing, newName, flags);
  const std::string from = Key(existing);
  const std::string to = Key(newName);
  const auto source = files.entries.find(from);
  if (source == files.entries.end())
    return MissingError(from);
  const auto parent = files.entries.find(ParentKey(to));
  if (parent == files.entries.end() || !parent->second.folder)
    return common::WinError{win::kErrorPathNotFound};
  if (const auto target = files.entries.find(to); target != files.entries.end()) {
    if ((flags & win::kMovefileReplaceExisting) == 0)
      return common::WinError{win::kErrorAlreadyExists};
    if (target->second.folder || HeldWithoutDeleteSharing(to))
      return common::WinError{win::kErrorAccessDenied};
  }
  if (source->second.folder)
    return common::WinError{win::kErrorAccessDenied};  // folders stay where they are here
  if (HeldWithoutDeleteSharing(from))
    return common::WinError{win::kErrorSharingViolation};
  Relocate(from, to, newName);
  files.moves.emplace_back(existing, newName);
  return common::Success();
}

void WindowsModel::Relocate(const std::string& fromKey, const std::string& toKey,
                            const std::string& newName) {
  FileEntry moved = files.entries.at(fromKey);
  files.entries.erase(fromKey);
  moved.path = common::FileSystemPath(locale.codePage, newName);
  while (moved.path.size() > 1 && common::mbcs::EndsWithOneOf(locale.codePage, moved.path, "\\"))
    moved.path.pop_back();
  const std::size_t slash = common::mbcs::FindLastOf(locale.codePage, moved.path, "\\");
  moved.name = slash == common::mbcs::npos ? moved.path : moved.path.substr(slash + 1);
  files.entries[toKey] = std::move(moved);
}

common::Status WindowsModel::RegisterRestartMove(const std::string& existing,
                                                 const std::string& newName, std::uint32_t flags) {
  // The list lies in the machine's part of the registry.
  if (!files.administrator)
    return common::WinError{win::kErrorAccessDenied};
  std::vector<common::PendingRename> renames = PendingRenames();
  renames.push_back(
      common::PendingRename{existing, newName, (flags & win::kMovefileReplaceExisting) != 0});
  registry.SetValue(common::kSessionManagerKey, common::kPendingRenamesValue, win::kRegMultiSz,
                    common::PendingRenamesBytes(renames));
  return common::Success();
}

std::vector<common::PendingRename> WindowsModel::PendingRenames() {
  RegKey* key = registry.Find(common::kSessionManagerKey);
  if (key == nullptr)
    return {};
  const auto value =
      key->values.find(FoldCase(CodePage::SingleByte(), common::kPendingRenamesValue));
  if (value == key->values.end())
    return {};
  return common::ParsePendingRenames(value->second.bytes);
}

void WindowsModel::Restart() {
  for (const common::PendingRename& rename : PendingRenames()) {
    const std::string from = Key(rename.from);
    if (files.entries.count(from) == 0)
      continue;
    if (rename.to.empty()) {
      Remove(rename.from);
      continue;
    }
    const std::string to = Key(rename.to);
    if (files.entries.count(to) != 0) {
      if (!rename.replaceExisting)
        continue;
      files.entries.erase(to);
    }
    Relocate(from, to, rename.to);
  }
  if (RegKey* key = registry.Find(common::kSessionManagerKey))
    key->values.erase(FoldCase(CodePage::SingleByte(), common::kPendingRenamesValue));
  // The programs that held files open are gone.
  for (auto& [key, entry] : files.entries)
    entry.otherProcesses.clear();
}

common::Status WindowsModel::RemoveDirectoryA(const std::string& path) {
  if (const auto error = Enter(Op::kRemoveDirectoryA))
    return *error;
  const std::string key = Key(path);
  const auto entry = files.entries.find(key);
  if (entry == files.entries.end())
    return MissingError(key);
  if (!entry->second.folder)
    return common::WinError{kErrorDirectory};
  const std::string prefix = key + "\\";
  const auto next = std::next(entry);
  if (next != files.entries.end() && next->first.compare(0, prefix.size(), prefix) == 0)
    return common::WinError{kErrorDirNotEmpty};
  files.entries.erase(entry);
  return common::Success();
}

common::Status WindowsModel::RegSetValueExA(RegKeyHandle key, const std::string& valueName,
                                            std::uint32_t type, const std::string& bytes) {
  if (const auto error = Enter(Op::kRegSetValueExA))
    return *error;
  const auto open = registry.openHandles.find(key);
  if (open == registry.openHandles.end())
    return common::WinError{kErrorInvalidHandle};
  RegKey* target = registry.Find(open->second);
  if (target == nullptr)
    return common::WinError{kErrorInvalidHandle};
  registry.SetValue(target->path, valueName, type, bytes);
  return common::Success();
}

common::Status WindowsModel::RegDeleteValueA(RegKeyHandle key, const std::string& valueName) {
  if (const auto error = Enter(Op::kRegDeleteValueA))
    return *error;
  const auto open = registry.openHandles.find(key);
  RegKey* target = open == registry.openHandles.end() ? nullptr : registry.Find(open->second);
  if (target == nullptr)
    return common::WinError{kErrorInvalidHandle};
  if (target->values.erase(FoldCase(CodePage::SingleByte(), valueName)) == 0)
    return common::WinError{win::kErrorFileNotFound};
  return common::Success();
}

common::Status WindowsModel::DeleteFileA(const std::string& path) {
  if (const auto error = Enter(Op::kDeleteFileA))
    return *error;
  const std::string key = Key(path);
  const auto entry = files.entries.find(key);
  if (entry == files.entries.end())
    return MissingError(key);
  if (entry->second.folder || (entry->second.attributes & win::kFileAttributeReadonly) != 0)
    return common::WinError{win::kErrorAccessDenied};
  if (HeldWithoutDeleteSharing(key))
    return common::WinError{win::kErrorSharingViolation};
  files.entries.erase(entry);
  files.deletions.push_back(path);
  return common::Success();
}

common::ErrorOr<common::FileInformation> WindowsModel::GetFileInformationByHandle(
    KernelHandle file) {
  if (const auto error = Enter(Op::kGetFileInformationByHandle))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return common::WinError{kErrorInvalidHandle};
  common::FileInformation info;
  info.attributes = entry->attributes;
  info.lastWriteTime = entry->lastWriteTime;
  info.sizeHigh = static_cast<std::uint32_t>(entry->size >> 32);
  info.sizeLow = static_cast<std::uint32_t>(entry->size & 0xFFFFFFFFu);
  info.numberOfLinks = entry->links;
  return info;
}

common::ErrorOr<std::string> WindowsModel::GetFinalPathNameByHandleA(KernelHandle file) {
  if (const auto error = Enter(Op::kGetFinalPathNameByHandleA))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return common::WinError{kErrorInvalidHandle};
  return "\\\\?\\" + entry->linkTarget.value_or(entry->path);
}

common::Status WindowsModel::SetFileDispositionInfo(KernelHandle file, bool deleteFile) {
  if (const auto error = Enter(Op::kSetFileDispositionInfo))
    return *error;
  const auto open = kernel.open.find(file);
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return common::WinError{kErrorInvalidHandle};
  if ((open->second.holder.access & win::kDelete) == 0 ||
      (deleteFile && (entry->attributes & win::kFileAttributeReadonly) != 0)) {
    return common::WinError{win::kErrorAccessDenied};
  }
  open->second.deleteOnClose = deleteFile;
  return common::Success();
}

common::ErrorOr<std::string> WindowsModel::SHGetSpecialFolderPathA(int csidl, bool create) {
  files.specialFolderCalls.push_back(SpecialFolderCall{csidl, create});
  if (const auto error = Enter(Op::kSHGetSpecialFolderPathA))
    return *error;
  if (csidl != win::kCsidlCommonAppdata || !files.commonAppData)
    return common::WinError{win::kErrorPathNotFound};
  return *files.commonAppData;
}

common::ErrorOr<std::string> WindowsModel::GetTempPathA() {
  if (const auto error = Enter(Op::kGetTempPathA))
    return *error;
  if (!files.tempPath)
    return common::WinError{win::kErrorPathNotFound};
  return *files.tempPath;
}

common::ErrorOr<std::string> WindowsModel::GetCurrentDirectoryA() {
  if (const auto error = Enter(Op::kGetCurrentDirectoryA))
    return *error;
  return files.currentDirectory;
}

common::Status WindowsModel::SetCurrentDirectoryA(const std::string& path) {
  if (const auto error = Enter(Op::kSetCurrentDirectoryA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return common::WinError{win::kErrorFileNotFound};
  if (!entry->folder)
    return common::WinError{win::kErrorDirectory};
  files.currentDirectory = entry->path;
  return common::Success();
}

// ---------------------------------------------------------------- processes

namespace {

// %NAME% of a defined variable in the path of a file to start is expanded on
// the way (cmd.exe does it for a batch file, Wine's shell for any file), and
// a file of that other name is looked for.
bool NamesADefinedVariable(const CodePage& cp, const std::string& path,
                           const std::set<std::string>& environment) {
  std::size_t open = common::mbcs::Find(cp, path, "%");
  while (open != common::mbcs::npos) {
    const std::size_t close = common::mbcs::Find(cp, path, "%", open + 1);
    if (close == common::mbcs::npos)
      return false;
    if (environment.count(FoldCase(cp, path.substr(open + 1, close - open - 1))) != 0)
      return true;
    open = close;
  }
  return false;
}

}  // namespace

common::ErrorOr<common::UniqueKernelHandle> WindowsModel::ShellExecuteExA(
    const common::ShellExecuteInfo& info) {
  processes.shellExecutes.push_back(info);
  processes.shellExecuteFolders.push_back(files.currentDirectory);
  if (const auto error = Enter(Op::kShellExecuteExA))
    return *error;
  const CodePage& cp = locale.codePage;
  if (common::HoldsCharacterNoNameHolds(cp, info.file))
    return common::WinError{win::kErrorInvalidName};
  if (NamesADefinedVariable(cp, info.file, processes.environment))
    return common::WinError{win::kErrorPathNotFound};
  // A bare name is found in the current folder.
  const bool bare = common::mbcs::FindLastOf(cp, info.file, "\\/:") == common::mbcs::npos;
  const std::string file = bare ? files.currentDirectory + "\\" + info.file : info.file;
  const auto found = processes.scripts.find(Key(file));
  std::optional<ProgramScript> other;
  if (found == processes.scripts.end() && processes.unscripted)
    other = processes.unscripted(file);
  if (found == processes.scripts.end() && !other)
    return common::WinError{win::kErrorFileNotFound};
  // A copy: onStart may change the scripts.
  const ProgramScript script = other ? *other : found->second;
  if (script.start == ProgramScript::Start::kFailsToStart)
    return common::WinError{script.startError};
  if (script.onStart)
    script.onStart();
  // The shell fills hProcess only when asked to keep it open.
  if (script.start == ProgramScript::Start::kRuns &&
      (info.mask & win::kSeeMaskNoCloseProcess) != 0) {
    return common::UniqueKernelHandle(*this, OpenProcessObject(script));
  }
  return common::UniqueKernelHandle();
}

std::uint32_t WindowsModel::WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
  processes.waits.push_back(WaitCall{handle, milliseconds});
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

common::ErrorOr<std::uint32_t> WindowsModel::GetExitCodeProcess(KernelHandle process) {
  processes.exitCodeQueries.push_back(process);
  if (const auto error = Enter(Op::kGetExitCodeProcess))
    return *error;
  const auto open = kernel.open.find(process);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kProcess)
    return common::WinError{kErrorInvalidHandle};
  // A process not yet seen to end, after a failed wait say, is still running.
  if (open->second.runningWaits > 0)
    return kStillActive;
  return open->second.exitCode;
}

common::Status WindowsModel::CloseHandle(KernelHandle handle) {
  const auto error = Enter(Op::kCloseHandle);
  const auto open = kernel.open.find(handle);
  if (open == kernel.open.end()) {
    ++kernel.badCloses;
    return common::WinError{kErrorInvalidHandle};
  }
  const KernelObject closed = open->second;
  kernel.open.erase(open);
  if (closed.deleteOnClose)
    files.entries.erase(closed.fileKey);
  if (error)
    return *error;
  return common::Success();
}

// ---------------------------------------------------------------- Corvenna's calls

common::ErrorOr<common::UniqueRegKey> WindowsModel::RegCreateKeyExA(common::RegRoot root,
                                                                    const std::string& subKey,
                                                                    std::uint32_t options,
                                                                    std::uint32_t samDesired) {
  registry.creates.push_back(RegCreateCall{root, subKey, options, samDesired});
  if (const auto error = Enter(Op::kRegCreateKeyExA))
    return *error;
  if (root != common::RegRoot::kLocalMachine)
    return common::WinError{win::kErrorFileNotFound};
  // Missing keys on the way are created, each only where its parent allows.
  std::string path;
  RegKey* parent = nullptr;
  std::size_t begin = 0;
  const std::string trimmed = subKey.substr(0, subKey.find_last_not_of('\\') + 1);
  bool created = false;
  while (begin <= trimmed.size()) {
    const std::size_t end = std::min(trimmed.find('\\', begin), trimmed.size());
    path = trimmed.substr(0, end);
    RegKey* key = registry.Find(path);
    created = key == nullptr;
    if (created) {
      if (parent != nullptr && parent->refuseSubKeys)
        return common::WinError{win::kErrorAccessDenied};
      key = &registry.AddKey(path);
    }
    parent = key;
    begin = end + 1;
  }
  // A key that is there is opened, and its access list checked, as by
  // RegOpenKeyExA.
  if (!created && (samDesired & ~parent->grantedAccess) != 0)
    return common::WinError{win::kErrorAccessDenied};
  const RegKeyHandle handle{NextHandleValue()};
  registry.openHandles[handle] = RegistryKey(trimmed);
  registry.handleAccess[handle] = samDesired;
  return common::UniqueRegKey(*this, handle);
}

common::Status WindowsModel::RegSetKeySecurity(RegKeyHandle key, std::uint32_t securityInformation,
                                               const common::DaclSecurityDescriptor& descriptor) {
  const auto open = registry.openHandles.find(key);
  const std::string keyPath = open == registry.openHandles.end() ? std::string() : open->second;
  registry.securityWrites.push_back(RegSecurityCall{keyPath, securityInformation, descriptor});
  if (const auto error = Enter(Op::kRegSetKeySecurity))
    return *error;
  RegKey* target = open == registry.openHandles.end() ? nullptr : registry.Find(keyPath);
  if (target == nullptr)
    return common::WinError{kErrorInvalidHandle};
  // Only a handle opened with WRITE_DAC may replace the access list.
  if ((registry.handleAccess[key] & win::kWriteDac) == 0)
    return common::WinError{win::kErrorAccessDenied};
  target->accessList = descriptor;
  if (target->newAccessListAllowsSubKeys)
    target->refuseSubKeys = false;
  return common::Success();
}

common::ErrorOr<std::uint64_t> WindowsModel::GetFileTime(KernelHandle file) {
  if (const auto error = Enter(Op::kGetFileTime))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return common::WinError{kErrorInvalidHandle};
  return entry->lastWriteTime;
}

common::ErrorOr<std::uint32_t> WindowsModel::GetFileAttributesA(const std::string& path) {
  files.attributeReads.push_back(path);
  if (const auto error = Enter(Op::kGetFileAttributesA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return MissingError(Key(path));
  return entry->attributes | (entry->folder ? win::kFileAttributeDirectory : 0);
}

common::ErrorOr<common::FileAttributeData> WindowsModel::GetFileAttributesExA(
    const std::string& path) {
  files.attributeReads.push_back(path);
  if (const auto error = Enter(Op::kGetFileAttributesExA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return MissingError(Key(path));
  common::FileAttributeData data;
  data.attributes = entry->attributes | (entry->folder ? win::kFileAttributeDirectory : 0);
  data.lastWriteTime = entry->lastWriteTime;
  data.size = entry->folder ? 0 : entry->size;
  return data;
}

common::Status WindowsModel::SetFileAttributesA(const std::string& path, std::uint32_t attributes) {
  files.attributeSets.push_back(AttributeCall{path, attributes});
  if (const auto error = Enter(Op::kSetFileAttributesA))
    return *error;
  FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return common::WinError{win::kErrorFileNotFound};
  entry->attributes = attributes & ~win::kFileAttributeDirectory;
  return common::Success();
}

common::Status WindowsModel::_access(const std::string& path, int /*mode*/) {
  files.accessQueries.push_back(path);
  if (const auto error = Enter(Op::kAccess))
    return *error;
  if (FindEntry(path) == nullptr)
    return common::WinError{win::kErrorFileNotFound};
  return common::Success();
}

common::Status WindowsModel::_mkdir(const std::string& path) {
  files.folderCreations.push_back(path);
  if (const auto error = Enter(Op::kMkdir))
    return *error;
  if (const auto error = AnsiPathError(locale.codePage, path))
    return *error;
  const std::string key = Key(path);
  if (files.entries.count(key) != 0)
    return common::WinError{win::kErrorAlreadyExists};
  const std::string parent = ParentKey(key);
  if (!parent.empty()) {
    const auto folder = files.entries.find(parent);
    if (folder == files.entries.end() || !folder->second.folder)
      return common::WinError{win::kErrorPathNotFound};
  }
  AddFolder(path);
  return common::Success();
}

KernelHandle WindowsModel::OpenProcessObject(const ProgramScript& script) {
  const KernelHandle handle{NextHandleValue()};
  KernelObject process{KernelObject::Kind::kProcess, std::string(), FileHolder{0, 0},
                       script.exitCode};
  process.runningWaits = script.runningWaits;
  kernel.open[handle] = process;
  return handle;
}

common::ErrorOr<common::ProcessHandles> WindowsModel::CreateProcessA(
    const std::string& commandLine, bool inheritHandles, std::uint32_t creationFlags,
    const common::StartupInfo& startup) {
  processes.createProcesses.push_back(
      CreateProcessCall{commandLine, inheritHandles, creationFlags, startup});
  if (const auto error = Enter(Op::kCreateProcessA))
    return *error;
  const auto found = processes.scripts.find(Key(ProgramOfCommandLine(commandLine)));
  if (found == processes.scripts.end())
    return common::WinError{win::kErrorFileNotFound};
  if (found->second.start == ProgramScript::Start::kFailsToStart)
    return common::WinError{found->second.startError};
  const ProgramScript script = found->second;
  if (script.onStart)
    script.onStart();
  common::ProcessHandles handles;
  handles.process = common::UniqueKernelHandle(*this, OpenProcessObject(script));
  const KernelHandle thread{NextHandleValue()};
  kernel.open[thread] = KernelObject{KernelObject::Kind::kThread, std::string(), FileHolder{0, 0}};
  handles.thread = common::UniqueKernelHandle(*this, thread);
  return handles;
}

std::optional<common::WindowMessage> WindowsModel::PeekMessageA(WindowHandle window,
                                                                std::uint32_t first,
                                                                std::uint32_t last,
                                                                std::uint32_t removeFlags) {
  ui.peekCalls.push_back(PeekMessageCall{window, first, last, removeFlags});
  if (Enter(Op::kPeekMessageA) || ui.messageQueue.empty())
    return std::nullopt;
  const common::WindowMessage message = ui.messageQueue.front();
  if ((removeFlags & win::kPmRemove) != 0)
    ui.messageQueue.pop_front();
  return message;
}

std::intptr_t WindowsModel::DispatchMessageA(const common::WindowMessage& message) {
  ui.dispatched.push_back(message);
  Enter(Op::kDispatchMessageA);
  return 0;
}

// ---------------------------------------------------------------- run log support

common::LocalTime WindowsModel::GetLocalTime() {
  Enter(Op::kGetLocalTime);
  return logSupport.localTime;
}

// The clock that stamps the files the model makes.
std::uint64_t WindowsModel::GetSystemTimeAsFileTime() {
  Enter(Op::kGetSystemTimeAsFileTime);
  return files.clock;
}

common::ErrorOr<std::string> WindowsModel::FormatMessageA(std::uint32_t error) {
  if (const auto failed = Enter(Op::kFormatMessageA))
    return *failed;
  const auto it = logSupport.systemMessages.find(error);
  if (it == logSupport.systemMessages.end())
    return common::WinError{kErrorMrMidNotFound};
  return it->second;
}

common::ErrorOr<std::string> WindowsModel::AnsiToUtf8(const std::string& text) {
  if (const auto error = Enter(Op::kAnsiToUtf8))
    return *error;
  return common::AnsiToUtf8Text(locale.codePage.id(), text);
}

common::Status WindowsModel::WriteFile(KernelHandle file, const std::string& bytes) {
  if (const auto error = Enter(Op::kWriteFile))
    return *error;
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return common::WinError{kErrorInvalidHandle};
  if (!Writes(open->second.holder.access))
    return common::WinError{win::kErrorAccessDenied};
  const auto entry = files.entries.find(open->second.fileKey);
  if (entry == files.entries.end())
    return common::WinError{kErrorInvalidHandle};
  // A handle that may only append writes at the end; one that may write
  // writes from its position on, over what is there.
  std::string& content = entry->second.content;
  KernelObject& handle = open->second;
  if (AppendsOnly(handle.holder.access))
    handle.position = content.size();
  if (content.size() < handle.position)
    content.resize(handle.position, '\0');
  content.replace(handle.position, bytes.size(), bytes);
  handle.position += bytes.size();
  entry->second.size = content.size();
  logSupport.fileWrites.push_back(entry->second.path);
  return common::Success();
}

// One process: a lock is never contended, only its pairing is checked.
common::Status WindowsModel::LockFileEx(KernelHandle file, std::uint64_t offset,
                                        std::uint64_t /*length*/) {
  if (const auto error = Enter(Op::kLockFileEx))
    return *error;
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return common::WinError{kErrorInvalidHandle};
  logSupport.locks.emplace_back(file, offset);
  return common::Success();
}

common::Status WindowsModel::UnlockFileEx(KernelHandle file, std::uint64_t offset,
                                          std::uint64_t /*length*/) {
  if (const auto error = Enter(Op::kUnlockFileEx))
    return *error;
  const auto held =
      std::find(logSupport.locks.begin(), logSupport.locks.end(), std::make_pair(file, offset));
  if (held == logSupport.locks.end())
    return common::WinError{kErrorNotLocked};
  logSupport.locks.erase(held);
  return common::Success();
}

std::map<std::string, std::string> FileTree(const WindowsModel& os) {
  std::map<std::string, std::string> tree;
  for (const auto& [key, entry] : os.files.entries) {
    tree[key] = entry.content + "|" + std::to_string(entry.attributes) + "|" +
                std::to_string(entry.lastWriteTime);
  }
  return tree;
}

}  // namespace model

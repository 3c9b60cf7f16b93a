/*
 * Fills and searches the state of the modelled Windows: registry keys and values, files and
 * folders, and the scripts of programs. The maps are keyed by folded names, so callers may spell a
 * path in either case, while entries keep the spelling they were first given. AddKey and AddFolder
 * find or create an entry, and the other set-up methods build on them. Folding and wildcard
 * matching go character by character through the code page, so that a trail byte is not taken for
 * a letter.
 */
#include "model/windows_model.h"

#include <stdexcept>
#include <utility>

#include "model/model_detail.h"
#include "platform/file_system_name.h"
#include "platform/platform_calls.h"
#include "platform/win_constants.h"

namespace model {
namespace {

using win::kFileAppendData;
using win::kFileWriteData;
using win::kGenericAll;

constexpr std::uint32_t kDefaultFileAttributes = win::kFileAttributeArchive;

// The text of each character of `text`, one or two bytes each, case folded.
std::vector<std::string> FoldedChars(const CodePage& cp, std::string_view text) {
  std::vector<std::string> chars;
  // Relies on CharLength giving at least 1; a zero would keep the loop from ending.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = cp.CharLength(text, pos);
    chars.push_back(FoldCase(cp, text.substr(pos, length)));
    pos += length;
  }
  return chars;
}

// Only the latest star is remembered, and after a mismatch it takes one more character. For "a*c"
// on "abcc" the star first takes nothing, then "b", then "bc", and the last "c" matches the end.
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
  // The name is used up, so only stars, which can match nothing, may remain: "kit*" matches "kit".
  while (p < pattern.size() && pattern[p] == "*")
    ++p;
  return p == pattern.size();
}

}  // namespace

std::string RegistryKey(std::string_view path) {
  while (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  // Folded by the single-byte page, not the model's locale, so a change of code page leaves stored
  // keys reachable.
  return FoldCase(CodePage::SingleByte(), path);
}

bool Writes(std::uint32_t access) {
  return (access & (win::kGenericWrite | kGenericAll | kFileWriteData | kFileAppendData)) != 0;
}

std::string WholeCharsWithin(const CodePage& cp, const std::string& text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = cp.CharLength(text, end);
    // A character that would cross the limit is left out whole: two double-byte characters within
    // 3 bytes give 2 bytes.
    if (end + length > bytes)
      break;
    end += length;
  }
  return text.substr(0, end);
}

std::string FoldCase(const CodePage& cp, std::string_view text) {
  std::string folded(text);
  for (std::size_t pos = 0; pos < folded.size();) {
    // Reads the text being folded; only single-byte letters change, so the later character
    // boundaries stay where they were.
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
    // "*.*" on "readme" fails the first pass for want of a dot, then matches here as "*".
    return MatchChars(FoldedChars(cp, pattern.substr(0, pattern.size() - 2)), nameChars);
  }
  return false;
}

// ---------------------------------------------------------------- registry state

RegKey& RegistryState::AddKey(const std::string& path) {
  const std::string key = RegistryKey(path);
  // Parent keys are not created, unlike the parents in AddFolder.
  auto [it, inserted] = keys.try_emplace(key);
  if (inserted)
    it->second.path = path;
  return it->second;
}

void RegistryState::SetValue(const std::string& path, const std::string& name, std::uint32_t type,
                             std::string bytes) {
  RegKey& key = AddKey(path);
  RegValue& value = key.values[FoldCase(CodePage::SingleByte(), name)];
  // An empty name marks a value just created; a later write in another case keeps the first
  // spelling.
  if (value.name.empty())
    value.name = name;
  value.type = type;
  value.bytes = std::move(bytes);
  value.heldExactly = true;
}

void RegistryState::SetString(const std::string& path, const std::string& name,
                              const std::string& text) {
  // The terminator counts in the stored size: "ab" takes 3 bytes.
  SetValue(path, name, win::kRegSz, text + std::string(1, '\0'));
}

void RegistryState::SetStringNotInCodePage(const std::string& path, const std::string& name,
                                           const std::string& bestFit) {
  SetString(path, name, bestFit);
  // Must follow SetString, since SetValue sets the flag to true on each write.
  AddKey(path).values.at(FoldCase(CodePage::SingleByte(), name)).heldExactly = false;
}

void RegistryState::DenyRead(const std::string& path) {
  AddKey(path).grantedAccess &= ~win::kKeyRead;
}

void RegistryState::ChangeBetweenCalls(const std::string& path, const std::string& name,
                                       std::string bytes) {
  const std::string wantedKey = FoldCase(CodePage::SingleByte(), path);
  const std::string wantedValue = FoldCase(CodePage::SingleByte(), name);
  // The hook runs after this method has returned, so it holds its own copies. There is one hook: a
  // second call replaces the first.
  afterSizingCall = [wantedKey, wantedValue, bytes = std::move(bytes)](
                        RegistryState& state, const std::string& keyPath,
                        const std::string& valueName) {
    if (keyPath != wantedKey || FoldCase(CodePage::SingleByte(), valueName) != wantedValue)
      return;
    // Only the bytes change; the type and heldExactly stay as they were.
    state.keys[keyPath].values[wantedValue].bytes = bytes;
  };
}

RegKey* RegistryState::Find(const std::string& path) {
  const auto it = keys.find(RegistryKey(path));
  return it == keys.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- calls by name

static_assert(static_cast<std::size_t>(Op::kCount) == platform::kPlatformCallCount);

// `op` must be below kCount, which would index past the table. The assertion above compares counts
// only, so the order of both must agree as well.
const char* OperationName(Op op) {
  return platform::kPlatformCalls[static_cast<std::size_t>(op)].name;
}

// ---------------------------------------------------------------- file set-up

std::string WindowsModel::ParentKey(const std::string& key) const {
  const std::size_t slash = text::mbcs::FindLastOf(locale.codePage, key, "\\");
  // A backslash at index 0 or 1 is a leading one, so "\\server" has no parent, while "c:\a" gives
  // "c:".
  if (slash == text::mbcs::npos || slash <= 1)
    return std::string();
  return key.substr(0, slash);
}

FileEntry& WindowsModel::AddFolder(const std::string& path) {
  const CodePage& cp = locale.codePage;
  // Named as the file system names it, as Key finds it.
  std::string original = platform::FileSystemPath(cp, path);
  while (original.size() > 1 && text::mbcs::EndsWithOneOf(cp, original, "\\"))
    original.pop_back();
  const std::size_t slash = text::mbcs::FindLastOf(cp, original, "\\");
  const std::string key = Key(original);
  const std::string parent = ParentKey(key);
  // Recursion creates missing ancestors first: "C:\a\b" asks for "C:\a", which asks for "C:".
  // Parents thus get lower `created` numbers than the folders made below them.
  if (!parent.empty() && files.entries.count(parent) == 0)
    AddFolder(original.substr(0, slash));
  auto [it, inserted] = files.entries.try_emplace(key);
  FileEntry& entry = it->second;
  if (inserted) {
    entry.path = original;
    entry.name = slash == text::mbcs::npos ? original : original.substr(slash + 1);
    entry.created = ++files.entriesCreated;
  }
  // This also runs for an entry already there: a file becomes an empty folder but keeps its path,
  // name, creation number and holders.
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
  // The size is read before the next line moves the content away.
  entry.size = content.size();
  entry.content = std::move(content);
  entry.lastWriteTime = lastWriteTime;
  return entry;
}

void WindowsModel::Remove(const std::string& path) {
  const std::string key = Key(path);
  // With the backslash in the prefix, removing "C:\kit" spares "C:\kit2". The whole map is scanned
  // because a name such as "c:\kit-x" sorts between the folder and its contents.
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
  // The entry must exist first; unlike AddProgram, this creates none.
  if (entry == nullptr)
    throw std::invalid_argument("no file " + path);
  entry->otherProcesses.push_back(FileHolder{access, share});
}

ProgramScript& WindowsModel::AddProgram(const std::string& path, std::uint32_t exitCode) {
  // A program is a file too, there to be seen by a look before the start.
  if (files.entries.count(Key(path)) == 0)
    AddFile(path);
  // A second call finds the same script and changes only its exit code; `start`, `onStart` and the
  // rest stay.
  ProgramScript& script = processes.scripts[Key(path)];
  script.exitCode = exitCode;
  return script;
}

}  // namespace model

/*
 * Stands between the logic and the real platform, passes each overridden call on to inner() and
 * keeps notes from which the report is made. A path is noted before the call that may change it,
 * so that existedBefore holds its state at first sight; once the call succeeds, flags are set that
 * FilesLeft turns into an action. Opens map handle values to names, because later reads and writes
 * carry only a handle. The recorder's own looks at the machine go through inner() and so leave no
 * notes.
 */
#include "run/run_record.h"

#include "platform/win_constants.h"
#include "text/mbcs_text.h"

namespace run {
namespace {

constexpr char kUninstallPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Any one of these bits makes CreateFileA remember the handle, so that WriteFile can find the path
// it belongs to.
constexpr std::uint32_t kWritingAccess =
    win::kGenericWrite | win::kFileWriteData | win::kFileAppendData | win::kGenericAll;

std::string Folded(const std::string& text) {
  std::string folded;
  for (const char c : text)
    folded += text::mbcs::FoldAscii(c);
  return folded;
}

bool StartsWithFolded(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix gives a shorter piece and compares unequal; starting at 0,
  // substr does not throw even on an empty text.
  return Folded(text.substr(0, prefix.size())) == Folded(prefix);
}

bool IsPattern(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

}  // namespace

std::size_t RunRecorder::Note(const std::string& path) {
  // Spellings that fold alike share one entry, which keeps the path as it was first given.
  const std::string key = Folded(path);
  if (const auto found = notedIndex_.find(key); found != notedIndex_.end())
    return found->second;
  Noted noted{path};
  // Must ask inner(): this class's own GetFileAttributesExA calls Note, which would not find the
  // key in the index yet and would recurse without end.
  noted.existedBefore = static_cast<bool>(inner().GetFileAttributesExA(path));
  // Callers get an index and no reference, since push_back may move the entries. Entries are only
  // ever appended, so an index once given stays valid.
  notedIndex_[key] = noted_.size();
  noted_.push_back(noted);
  return noted_.size() - 1;
}

std::vector<RunRecorder::FileEntry> RunRecorder::FilesLeft(const std::string& skippedFolder) {
  std::vector<FileEntry> files;
  for (const Noted& noted : noted_) {
    if (!skippedFolder.empty() && StartsWithFolded(noted.path, skippedFolder))
      continue;
    // The state at the end decides: a path that is gone by now, was never there or is a folder
    // drops out of the list.
    const platform::ErrorOr<platform::FileAttributeData> now =
        inner().GetFileAttributesExA(noted.path);
    if (!now || (now->attributes & win::kFileAttributeDirectory) != 0)
      continue;
    // The order of the tests matters. A file moved over an old one has movedHere, changed and
    // existedBefore all set and is "moved"; a later WriteFile to it clears movedHere, which makes
    // it "replaced". With existedBefore false the same write gives "created".
    const char* action = noted.movedHere       ? "moved"
                         : !noted.changed      ? "left"
                         : noted.existedBefore ? "replaced"
                                               : "created";
    files.push_back({noted.path, action});
  }
  return files;
}

void RunRecorder::NoteKey(platform::RegKeyHandle key, const std::string& subKey) {
  // Windows may give a closed key's handle value to the next key opened, so the newest name
  // replaces the old one, and the value stops standing for the uninstall key unless the new name
  // is one too.
  const auto value = static_cast<std::uintptr_t>(key);
  openKeys_[value] = subKey;
  if (uninstallKey_ == value)
    uninstallKey_.reset();
  // sizeof counts the closing zero, hence the - 1. The prefix with nothing after it names no
  // product and is passed over.
  if (StartsWithFolded(subKey, kUninstallPrefix) && subKey.size() > sizeof kUninstallPrefix - 1) {
    uninstallKey_ = value;
    productCode_ = subKey.substr(sizeof kUninstallPrefix - 1);
  }
}

platform::ErrorOr<platform::UniqueRegKey> RunRecorder::RegOpenKeyExA(platform::RegRoot root,
                                                                     const std::string& subKey,
                                                                     std::uint32_t options,
                                                                     std::uint32_t samDesired) {
  platform::ErrorOr<platform::UniqueRegKey> key =
      inner().RegOpenKeyExA(root, subKey, options, samDesired);
  if (key)
    NoteKey(key->get(), subKey);
  return key;
}

platform::ErrorOr<platform::UniqueRegKey> RunRecorder::RegCreateKeyExA(platform::RegRoot root,
                                                                       const std::string& subKey,
                                                                       std::uint32_t options,
                                                                       std::uint32_t samDesired) {
  platform::ErrorOr<platform::UniqueRegKey> key =
      inner().RegCreateKeyExA(root, subKey, options, samDesired);
  if (key) {
    NoteKey(key->get(), subKey);
    keysCreated_.push_back(subKey);
  }
  return key;
}

void RunRecorder::NoteHostValue(platform::RegKeyHandle key, const std::string& valueName,
                                const unsigned char* data,
                                const platform::ErrorOr<platform::RegValueInfo>& read) {
  // A call without a buffer asks only for size or type and has no data to keep; reads through
  // handles other than the latest uninstall key's are none of the host's.
  if (data == nullptr || !read || uninstallKey_ != static_cast<std::uintptr_t>(key))
    return;
  // Built from the size read, not up to the first zero: only the zeros at the end are cut, so
  // "1.2" stored with its terminator is kept as "1.2". A later read of the same name replaces the
  // text.
  std::string text(reinterpret_cast<const char*>(data), read->size);
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  hostValues_[valueName] = text;
}

platform::ErrorOr<platform::RegValueInfo> RunRecorder::RegQueryValueExA(
    platform::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  platform::ErrorOr<platform::RegValueInfo> read =
      inner().RegQueryValueExA(key, valueName, wantType, data, dataSize);
  NoteHostValue(key, valueName, data, read);
  return read;
}

platform::ErrorOr<platform::RegValueInfo> RunRecorder::RegQueryValueExNoBestFit(
    platform::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  platform::ErrorOr<platform::RegValueInfo> read =
      inner().RegQueryValueExNoBestFit(key, valueName, wantType, data, dataSize);
  NoteHostValue(key, valueName, data, read);
  return read;
}

platform::Status RunRecorder::RegSetValueExA(platform::RegKeyHandle key,
                                             const std::string& valueName, std::uint32_t type,
                                             const std::string& bytes) {
  const platform::Status set = inner().RegSetValueExA(key, valueName, type, bytes);
  // The call has only the handle; the key's name comes from the open or create that went through
  // here. Without one, or when the set failed, nothing is recorded.
  const auto open = openKeys_.find(static_cast<std::uintptr_t>(key));
  if (set && open != openKeys_.end())
    valuesWritten_.push_back({open->second, valueName, type, bytes});
  return set;
}

platform::Status RunRecorder::CopyFileA(const std::string& source, const std::string& destination,
                                        bool failIfExists) {
  // Before the copy, or a file the copy makes would count as there before and be reported as
  // "replaced".
  const std::size_t index = Note(destination);
  const platform::Status copied = inner().CopyFileA(source, destination, failIfExists);
  if (copied) {
    noted_[index].changed = true;
    noted_[index].movedHere = false;
  }
  return copied;
}

platform::ErrorOr<platform::UniqueKernelHandle> RunRecorder::CreateFileA(
    const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
    std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  // Noted even if the open then fails; FilesLeft later drops the path if no file is there.
  const std::size_t index = Note(path);
  platform::ErrorOr<platform::UniqueKernelHandle> file =
      inner().CreateFileA(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  if (!file)
    return file;
  // A disposition that can make a file counts as a change only where none stood before, even if
  // nothing is ever written. A file already there becomes changed only through a successful
  // WriteFile.
  const bool creates = creationDisposition != win::kOpenExisting;
  if (creates && !noted_[index].existedBefore)
    noted_[index].changed = true;
  // The else branch matters when a handle value comes round again: a stale entry would tie the new
  // handle to an earlier file's path.
  if ((desiredAccess & kWritingAccess) != 0)
    openFiles_[static_cast<std::uintptr_t>(file->get())] = path;
  else
    openFiles_.erase(static_cast<std::uintptr_t>(file->get()));
  return file;
}

platform::Status RunRecorder::WriteFile(platform::KernelHandle file, const std::string& bytes) {
  const platform::Status written = inner().WriteFile(file, bytes);
  const auto open = openFiles_.find(static_cast<std::uintptr_t>(file));
  if (written && open != openFiles_.end()) {
    // The entry is there already, as CreateFileA noted this path before it stored the handle;
    // otherwise operator[] would insert place 0, another file's entry.
    Noted& noted = noted_[notedIndex_[Folded(open->second)]];
    noted.changed = true;
    noted.movedHere = false;
  }
  return written;
}

platform::Status RunRecorder::MoveFileExA(const std::string& existing, const std::string& newName,
                                          std::uint32_t flags) {
  // A move put off until the restart changes nothing during this run, so its target is not noted
  // and the 0 given as index goes unused.
  const bool now = (flags & win::kMovefileDelayUntilReboot) == 0;
  const std::size_t index = now ? Note(newName) : 0;
  const platform::Status moved = inner().MoveFileExA(existing, newName, flags);
  if (moved && now) {
    noted_[index].changed = true;
    noted_[index].movedHere = true;
  }
  return moved;
}

bool RunRecorder::PathFileExistsA(const std::string& path) {
  // A look alone is enough for an entry: a file found there and never changed is listed as "left".
  Note(path);
  return inner().PathFileExistsA(path);
}

platform::ErrorOr<std::uint32_t> RunRecorder::GetFileAttributesA(const std::string& path) {
  Note(path);
  return inner().GetFileAttributesA(path);
}

platform::ErrorOr<platform::FileAttributeData> RunRecorder::GetFileAttributesExA(
    const std::string& path) {
  Note(path);
  return inner().GetFileAttributesExA(path);
}

platform::ErrorOr<platform::FindFirstResult> RunRecorder::FindFirstFileA(
    const std::string& pattern) {
  // A pattern with wildcards names no single file; a plain name is a look at that file and is
  // noted.
  if (!IsPattern(pattern))
    Note(pattern);
  return inner().FindFirstFileA(pattern);
}

platform::ErrorOr<platform::FindFirstResult> RunRecorder::FindFirstFileNoBestFit(
    const std::string& pattern) {
  if (!IsPattern(pattern))
    Note(pattern);
  return inner().FindFirstFileNoBestFit(pattern);
}

}  // namespace run

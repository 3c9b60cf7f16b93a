// The model's calls on files and folders.

#include "model/windows_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "model/model_detail.h"
#include "platform/file_system_name.h"
#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "text/code_page.h"

namespace model {
namespace {

using win::kErrorDirectory;
using win::kErrorDirNotEmpty;
using win::kErrorInvalidHandle;
using win::kErrorInvalidParameter;
using win::kFileFlagBackupSemantics;
using win::kFileReadData;
using win::kGenericAll;

// Three bits count as read access: the generic read and generic all bits, and the plain read-data
// right. A mask that asks for attributes alone gives false, and SharingConflict then leaves such a
// handle out.
bool Reads(std::uint32_t access) {
  return (access & (win::kGenericRead | kGenericAll | kFileReadData)) != 0;
}

// Generic all includes the right to delete, so a handle opened with it is weighed like one opened
// with the delete right itself.
bool Deletes(std::uint32_t access) {
  return (access & (win::kDelete | kGenericAll)) != 0;
}

// As Wine lists a folder: by the names in UTF-16, each unit in upper case,
// compared as numbers (so "_" sorts after the letters, and "\u00E9" after
// "~"). A name the code page cannot hold sorts by its own characters.
std::u16string ListingKey(const CodePage& cp, const FileEntry& entry) {
  std::u16string key;
  // Adds one character as UTF-16, upper-cased first so that names differing only in case get equal
  // keys.
  const auto add = [&key](char32_t c) {
    c = text::UpperCaseOf(c);
    if (c < 0x10000) {
      key += static_cast<char16_t>(c);
    } else {
      // A character above U+FFFF becomes a surrogate pair, and so sorts by its high surrogate.
      // U+1F600 less 0x10000 is 0xF600: its upper part, 0x3D, gives 0xD83D, its lower ten bits,
      // 0x200, give 0xDE00.
      key += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      key += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  };
  // The Unicode name wins where the entry has one, since the code page name may have lost
  // characters. NextUtf8Char moves pos forward itself, which is why the loop has no step of its
  // own.
  if (!entry.unicodeName.empty()) {
    for (std::size_t pos = 0; pos < entry.unicodeName.size();)
      add(text::NextUtf8Char(entry.unicodeName, pos));
    return key;
  }
  const std::string& name = entry.name;
  for (std::size_t pos = 0; pos < name.size();) {
    // Without tables for the code page the bytes cannot be turned into characters, so each byte
    // stands for the character of the same number. The order is then still well defined, though
    // not that of the real characters.
    if (text::KnowsCodePageTables(cp.id())) {
      add(text::AnsiCharAsWindowsReads(cp.id(), name, pos));
    } else {
      add(static_cast<unsigned char>(name[pos++]));
    }
  }
  return key;
}

// The ANSI file calls refuse a path that does not fit MAX_PATH, and a name
// with a wildcard in it: the '?' a code page gives for a character it
// cannot hold is one.
std::optional<platform::WinError> AnsiPathError(
    const CodePage& cp, const std::string& path,
    platform::PathLimit limit = platform::PathLimit::kMaxPath) {
  // RefusedPathError answers 0 for a path it accepts. The 0 must become an empty optional here,
  // because callers take a held value as a failure and return it at once.
  if (const std::uint32_t error = platform::RefusedPathError(cp, path, limit))
    return platform::WinError{error};
  return std::nullopt;
}

// The name is passed apart from the entry so that "." and ".." can be listed with the folder's own
// attributes and time. A folder reports size 0 whatever its entry holds.
platform::FindData ToFindData(const FileEntry& entry, const std::string& name) {
  platform::FindData data;
  data.attributes = entry.attributes;
  data.lastWriteTime = entry.lastWriteTime;
  data.size = entry.folder ? 0 : entry.size;
  data.fileName = name;
  return data;
}

}  // namespace

// Goes from the handle to its kernel object, from there to the file key, and from the key to the
// entry. It gives nullptr for an unknown handle, for a handle to another kind of object, and for a
// file whose entry has since been removed. The pointer leads into files.entries, so it must not be
// kept past the removal of that entry.
const FileEntry* WindowsModel::OpenFileEntry(KernelHandle file) const {
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return nullptr;
  const auto entry = files.entries.find(open->second.fileKey);
  return entry == files.entries.end() ? nullptr : &entry->second;
}

// Windows tells a missing file from a missing folder on the way to it. For C:\a\b.txt the answer
// is "file not found" if C:\a is there as a folder, and "path not found" if C:\a is missing or is
// itself a file.
platform::WinError WindowsModel::MissingError(const std::string& key) const {
  const auto parent = files.entries.find(ParentKey(key));
  const bool folderThere = parent != files.entries.end() && parent->second.folder;
  return platform::WinError{folderThere ? win::kErrorFileNotFound : win::kErrorPathNotFound};
}

// Weighs the wanted open against the holders recorded for other processes and against the model's
// own open handles on the same key. The key need not have an entry: then just the open handles
// count.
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
  // Only handles with data or delete access take part in sharing, on
  // either side; each such access needs the other side's share of it.
  const auto takesPart = [](std::uint32_t access) {
    return Reads(access) || Writes(access) || Deletes(access);
  };
  // One direction of the test: does `one` use an access that `other` does not share? A holder that
  // reads and shares only reading refuses a writer, even if that writer shares everything. The
  // caller has to ask both ways round, because the later open must also share what the earlier one
  // already does.
  const auto refuses = [](const FileHolder& one, const FileHolder& other) {
    return (Reads(one.access) && (other.share & win::kFileShareRead) == 0) ||
           (Writes(one.access) && (other.share & win::kFileShareWrite) == 0) ||
           (Deletes(one.access) && (other.share & win::kFileShareDelete) == 0);
  };
  // An open for attributes alone neither conflicts nor is blocked, so it succeeds even on a file
  // held with no sharing.
  if (!takesPart(wanted.access))
    return false;
  for (const FileHolder& held : holders) {
    if (takesPart(held.access) && (refuses(wanted, held) || refuses(held, wanted)))
      return true;
  }
  return false;
}

platform::ErrorOr<platform::FindFirstResult> WindowsModel::MakeFindFirstFileA(
    const std::string& pattern) {
  return FindFirst(Op::kFindFirstFileA, pattern);
}

platform::ErrorOr<platform::FindFirstResult> WindowsModel::MakeFindFirstFileNoBestFit(
    const std::string& pattern) {
  return FindFirst(Op::kFindFirstFileNoBestFit, pattern);
}

// Does the work of both find-first calls. The whole listing is made now and its remainder stored
// under the new handle, so files added or removed later do not change a search already begun. `op`
// names the call to Enter and also decides how the file names are converted.
platform::ErrorOr<platform::FindFirstResult> WindowsModel::FindFirst(Op op,
                                                                     const std::string& pattern) {
  if (const auto error = Enter(op))
    return *error;
  // The limit counts the terminating null, so a pattern of exactly kMaxPath bytes is already too
  // long.
  if (pattern.size() >= win::kMaxPath)
    return platform::WinError{win::kErrorFilenameExcedRange};
  const CodePage& cp = locale.codePage;
  // Windows takes "/" for a separator as well.
  const std::size_t slash = text::mbcs::FindLastOf(cp, pattern, "\\/");
  if (slash == text::mbcs::npos)
    return platform::WinError{win::kErrorPathNotFound};  // the current directory is not modelled
  // The separator stays on the folder part, so that "C:\*" asks for the key of "C:\", the root,
  // and not for that of "C:", which names something else.
  const std::string folderKey = Key(pattern.substr(0, slash + 1));
  const std::string namePattern = pattern.substr(slash + 1);
  const auto folder = files.entries.find(folderKey);
  if (folder == files.entries.end() || !folder->second.folder)
    return platform::WinError{win::kErrorPathNotFound};

  // The keys below the folder lie together in the map, after the folder's
  // own key and a backslash: a listing reads only them, so a walk of a
  // large tree takes time that grows with its entries.
  const std::string below =
      !folderKey.empty() && folderKey.back() == '\\' ? folderKey : folderKey + '\\';
  std::vector<const FileEntry*> children;
  for (auto it = files.entries.lower_bound(below);
       it != files.entries.end() && it->first.compare(0, below.size(), below) == 0; ++it) {
    // For a drive's root, `below` equals the folder's own key, so the range starts with the folder
    // itself and it has to be left out. The ParentKey test then drops deeper entries: listing C:\a
    // passes over C:\a\b\c.txt but takes C:\a\b.
    if (it->first != folderKey && ParentKey(it->first) == folderKey)
      children.push_back(&it->second);
  }
  std::sort(children.begin(), children.end(), [&](const FileEntry* a, const FileEntry* b) {
    // Creation order compares the `created` fields and ignores names. Otherwise both keys are
    // built anew for each comparison, so sorting a large folder costs more than its number of
    // entries suggests.
    if (files.listInCreationOrder)
      return a->created < b->created;
    return ListingKey(cp, *a) < ListingKey(cp, *b);
  });

  std::vector<platform::FindData> matches;
  // A drive's root folder has no "." and ".." entries.
  if (!ParentKey(folderKey).empty()) {
    for (const char* dots : {".", ".."}) {
      if (WildcardMatch(cp, namePattern, dots))
        matches.push_back(ToFindData(folder->second, dots));
    }
  }
  const bool exact = op == Op::kFindFirstFileNoBestFit;
  for (const FileEntry* child : children) {
    // The pattern is compared with the code page name in both variants. The exact conversion below
    // changes what is reported, not which entries match.
    if (!WildcardMatch(cp, namePattern, child->name))
      continue;
    platform::FindData data = ToFindData(*child, child->name);
    // The UTF-16 name without best fit: "?" for what the code page cannot hold.
    if (exact && !child->unicodeName.empty()) {
      const text::AnsiConversion name = text::Utf8ToAnsiText(cp.id(), child->unicodeName);
      data.fileName = name.bytes;
      // Tells the caller whether the converted name still stands for the file. If a character
      // became "?", the name cannot be used to open it.
      data.nameHeldExactly = name.exact;
    }
    matches.push_back(std::move(data));
  }
  if (matches.empty())
    return platform::WinError{win::kErrorFileNotFound};

  // A handle is made only once there is a match, so a failed search leaves nothing to close. For
  // "*" in a subfolder holding a.txt and b.txt the matches are ".", "..", a.txt and b.txt: "." is
  // returned here and the other three wait for FindNext.
  const FindHandle handle{NextHandleValue()};
  files.openSearches[handle].rest.assign(matches.begin() + 1, matches.end());
  return platform::FindFirstResult{platform::UniqueFind(*this, handle), matches.front()};
}

platform::ErrorOr<platform::FindData> WindowsModel::MakeFindNextFileA(FindHandle search) {
  return FindNext(Op::kFindNextFileA, search);
}

platform::ErrorOr<platform::FindData> WindowsModel::MakeFindNextFileNoBestFit(FindHandle search) {
  return FindNext(Op::kFindNextFileNoBestFit, search);
}

// Hands out the stored matches from the front, one a call. Running out is reported as "no more
// files" and leaves the search open: the handle stays valid until MakeFindClose takes it.
platform::ErrorOr<platform::FindData> WindowsModel::FindNext(Op op, FindHandle search) {
  if (const auto error = Enter(op))
    return *error;
  const auto it = files.openSearches.find(search);
  if (it == files.openSearches.end())
    return platform::WinError{kErrorInvalidHandle};
  if (it->second.rest.empty())
    return platform::WinError{win::kErrorNoMoreFiles};
  platform::FindData next = it->second.rest.front();
  it->second.rest.erase(it->second.rest.begin());
  return next;
}

// The error from Enter is kept back until the search has been erased, so a close that is made to
// fail still releases it. A handle that is not open is counted in badFindCloses, and its error
// comes before the one from Enter.
platform::Status WindowsModel::MakeFindClose(FindHandle search) {
  const auto error = Enter(Op::kFindClose);
  if (files.openSearches.erase(search) == 0) {
    ++files.badFindCloses;
    return platform::WinError{kErrorInvalidHandle};
  }
  if (error)
    return *error;
  return platform::Success();
}

// The call has no way to report an error, so a failure from Enter looks the same as a file that is
// not there.
bool WindowsModel::MakePathFileExistsA(const std::string& path) {
  if (Enter(Op::kPathFileExistsA) || path.empty())
    return false;
  const auto entry = files.entries.find(Key(path));
  if (entry == files.entries.end())
    return false;
  // A trailing backslash names a folder: a file of that name is not there.
  return entry->second.folder || !text::mbcs::EndsWithOneOf(locale.codePage, path, "\\/");
}

bool WindowsModel::MakePathIsRelativeA(const std::string& path) {
  Enter(Op::kPathIsRelativeA);
  // An empty path counts as relative. So does one that starts with a double-byte character, since
  // neither a drive letter nor a backslash is a lead byte.
  if (path.empty() || locale.codePage.IsLeadByte(static_cast<unsigned char>(path[0])))
    return true;
  // "\dir" and "C:dir" both give false: a colon in second place is enough, with no separator
  // needed after it.
  return !(path[0] == '\\' || (path.size() >= 2 && path[1] == ':'));
}

// Checks run from the paths to the source, the destination's folder, the destination itself and
// last the sharing. The first one that fails decides the error, and nothing is written before they
// have all passed.
platform::Status WindowsModel::MakeCopyFileA(const std::string& source,
                                             const std::string& destination, bool failIfExists) {
  if (const auto error = Enter(Op::kCopyFileA))
    return *error;
  if (const auto error = AnsiPathError(locale.codePage, source, platform::PathLimit::kCopySource))
    return *error;
  if (const auto error = AnsiPathError(locale.codePage, destination))
    return *error;
  const std::string sourceKey = Key(source);
  const std::string destinationKey = Key(destination);
  const auto from = files.entries.find(sourceKey);
  if (from == files.entries.end())
    return platform::WinError{win::kErrorFileNotFound};
  if (from->second.folder)
    return platform::WinError{win::kErrorAccessDenied};
  const std::string parent = ParentKey(destinationKey);
  // An empty parent key means the destination has no folder above it to look for.
  if (!parent.empty()) {
    const auto folder = files.entries.find(parent);
    if (folder == files.entries.end() || !folder->second.folder)
      return platform::WinError{win::kErrorPathNotFound};
  }
  if (const auto to = files.entries.find(destinationKey); to != files.entries.end()) {
    if (failIfExists)
      return platform::WinError{win::kErrorFileExists};
    // Windows refuses to write over a hidden or read-only file (Wine writes
    // over a hidden one, keeping its attributes).
    constexpr std::uint32_t kRefused = win::kFileAttributeReadonly | win::kFileAttributeHidden;
    if (to->second.folder || (to->second.attributes & kRefused) != 0)
      return platform::WinError{win::kErrorAccessDenied};
  }
  // The copy reads and writes sharing both, as Wine's CopyFileA opens them.
  constexpr std::uint32_t kShareBoth = win::kFileShareRead | win::kFileShareWrite;
  // The source is tested as a reader and the destination as a writer. Since the copy does not
  // share deletion, a holder with delete access to either file also makes it fail.
  if (SharingConflict(sourceKey, FileHolder{win::kGenericRead, kShareBoth}) ||
      SharingConflict(destinationKey, FileHolder{win::kGenericWrite, kShareBoth})) {
    return platform::WinError{win::kErrorSharingViolation};
  }
  // Taken by value, because AddFile changes the map that `from` points into. The target must get
  // the source's data as it was before that.
  const FileEntry copied = from->second;
  FileEntry& target = AddFile(destination, copied.content, copied.lastWriteTime);
  // Size and attributes are carried over from the source's entry, so a size recorded apart from
  // the stored content survives the copy.
  target.size = copied.size;
  target.attributes = copied.attributes;
  return platform::Success();
}

platform::ErrorOr<platform::UniqueKernelHandle> WindowsModel::MakeCreateFileA(
    const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
    std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  if (const auto error = Enter(Op::kCreateFileA))
    return *error;
  // The dispositions accepted are the run from CREATE_NEW to OPEN_ALWAYS, 1 to 4. The tests below
  // rely on that: anything other than kOpenExisting may create the file.
  if (creationDisposition < win::kCreateNew || creationDisposition > win::kOpenAlways)
    return platform::WinError{kErrorInvalidParameter};
  if (platform::HoldsCharacterNoNameHolds(locale.codePage, path))
    return platform::WinError{win::kErrorInvalidName};
  const std::string key = Key(path);
  // Remembered before AddFile runs, since afterwards the key is there in either case. The
  // truncation further down needs to know whether the file was there when the call began.
  const bool exists = files.entries.count(key) != 0;
  if (exists && creationDisposition == win::kCreateNew)
    return platform::WinError{win::kErrorFileExists};
  const bool creates = creationDisposition != win::kOpenExisting;
  if (!exists && creates) {
    const auto parent = files.entries.find(ParentKey(key));
    if (parent == files.entries.end() || !parent->second.folder)
      return platform::WinError{win::kErrorPathNotFound};
  }
  if (!exists && !creates)
    return MissingError(key);
  if (!exists)
    AddFile(path, std::string(), files.clock).attributes |=
        flagsAndAttributes &
        (win::kFileAttributeReadonly | win::kFileAttributeHidden | win::kFileAttributeSystem);
  const auto entry = files.entries.find(key);
  // Windows opens a folder only for callers that pass the backup-semantics flag. Without it the
  // call fails even when it asks for attributes alone.
  if (entry->second.folder && (flagsAndAttributes & kFileFlagBackupSemantics) == 0)
    return platform::WinError{win::kErrorAccessDenied};
  const FileHolder wanted{desiredAccess, shareMode};
  if (Writes(desiredAccess) &&
      (entry->second.folder || (entry->second.attributes & win::kFileAttributeReadonly) != 0)) {
    return platform::WinError{win::kErrorAccessDenied};
  }
  if (SharingConflict(key, wanted))
    return platform::WinError{win::kErrorSharingViolation};
  // Emptying the file comes after the refusals, so an existing file that may not be opened keeps
  // its content, size and time.
  if (exists && creationDisposition == win::kCreateAlways) {
    entry->second.content.clear();
    entry->second.size = 0;
    entry->second.lastWriteTime = files.clock;
  }
  const KernelHandle handle{NextHandleValue()};
  // The object stores the key and not a pointer to the entry. That lets Relocate point an open
  // handle at the file's new place, and lets OpenFileEntry notice that an entry is gone.
  KernelObject object{KernelObject::Kind::kFile, key, wanted};
  object.deleteOnClose = (flagsAndAttributes & win::kFileFlagDeleteOnClose) != 0;
  kernel.open[handle] = object;
  return platform::UniqueKernelHandle(*this, handle);
}

platform::ErrorOr<std::uint32_t> WindowsModel::MakeReadFile(KernelHandle file,
                                                            unsigned char* buffer,
                                                            std::uint32_t size) {
  if (const auto error = Enter(Op::kReadFile))
    return *error;
  const auto open = kernel.open.find(file);
  const FileEntry* entry = OpenFileEntry(file);
  // `open` may be the end iterator, but then OpenFileEntry has given nullptr and the right-hand
  // side is not evaluated. An entry that is found proves that the iterator is valid.
  if (entry == nullptr || !Reads(open->second.holder.access))
    return platform::WinError{entry == nullptr ? kErrorInvalidHandle : win::kErrorAccessDenied};
  // The file may have become shorter since the last read, for instance through a kCreateAlways
  // open on another handle. Without the clamp the subtraction below would wrap round to a huge
  // count.
  const std::uint64_t position =
      std::min<std::uint64_t>(open->second.position, entry->content.size());
  // With 10 bytes of content, position 8 and size 4, the count is 2 and the position moves to 10.
  // The next read gives 0, which is how the end of the file shows: as a success, not an error.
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

// True if some holder, in another process or among the model's own handles, did not share
// deletion. Unlike SharingConflict it looks at the share mode and not at the holder's access.
// Moving, deleting and removing a folder all ask it first.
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

platform::Status WindowsModel::MakeMoveFileExA(const std::string& existing,
                                               const std::string& newName, std::uint32_t flags) {
  if (const auto error = Enter(Op::kMoveFileExA))
    return *error;
  // A delayed move is only noted down, so it branches off before the files are looked at: neither
  // the source nor the target folder has to exist yet.
  if ((flags & win::kMovefileDelayUntilReboot) != 0)
    return RegisterRestartMove(existing, newName, flags);
  const std::string from = Key(existing);
  const std::string to = Key(newName);
  const auto source = files.entries.find(from);
  if (source == files.entries.end())
    return MissingError(from);
  const auto parent = files.entries.find(ParentKey(to));
  if (parent == files.entries.end() || !parent->second.folder)
    return platform::WinError{win::kErrorPathNotFound};
  // The target is judged before the source's own state, so an existing target without the replace
  // flag gives "already exists" even if the source is held open. A held target gives "access
  // denied", a held source "sharing violation".
  if (const auto target = files.entries.find(to); target != files.entries.end()) {
    if ((flags & win::kMovefileReplaceExisting) == 0)
      return platform::WinError{win::kErrorAlreadyExists};
    // A read-only file is not replaced.
    if (target->second.folder || (target->second.attributes & win::kFileAttributeReadonly) != 0 ||
        HeldWithoutDeleteSharing(to)) {
      return platform::WinError{win::kErrorAccessDenied};
    }
  }
  if (source->second.folder)
    return platform::WinError{win::kErrorAccessDenied};  // folders stay where they are here
  if (HeldWithoutDeleteSharing(from))
    return platform::WinError{win::kErrorSharingViolation};
  Relocate(from, to, newName);
  return platform::Success();
}

// Moves one entry to a new key and renames it. The entry for fromKey must exist, since at() throws
// otherwise. The checks on sharing and on the target are the caller's task.
void WindowsModel::Relocate(const std::string& fromKey, const std::string& toKey,
                            const std::string& newName) {
  FileEntry moved = files.entries.at(fromKey);
  files.entries.erase(fromKey);
  moved.path = platform::FileSystemPath(locale.codePage, newName);
  // A trailing backslash would leave the name after the last separator empty: "C:\dir\new\" has to
  // end as "C:\dir\new" with the name "new". The size test keeps the path from being emptied.
  while (moved.path.size() > 1 && text::mbcs::EndsWithOneOf(locale.codePage, moved.path, "\\"))
    moved.path.pop_back();
  const std::size_t slash = text::mbcs::FindLastOf(locale.codePage, moved.path, "\\");
  moved.name = slash == text::mbcs::npos ? moved.path : moved.path.substr(slash + 1);
  // An entry already stored under toKey is overwritten here, which is what carries out a replacing
  // move.
  files.entries[toKey] = std::move(moved);
  // A handle open on the file follows it.
  for (auto& [handle, object] : kernel.open) {
    if (object.kind == KernelObject::Kind::kFile && object.fileKey == fromKey)
      object.fileKey = toKey;
  }
}

// Reads the list, adds one entry at the end and writes it back whole, so earlier requests keep
// their place. No file changes until Restart carries the list out, and success here does not
// promise that the move will work then.
platform::Status WindowsModel::RegisterRestartMove(const std::string& existing,
                                                   const std::string& newName,
                                                   std::uint32_t flags) {
  // The list lies in the machine's part of the registry.
  if (!files.administrator)
    return platform::WinError{win::kErrorAccessDenied};
  std::vector<platform::PendingRename> renames = PendingRenames();
  renames.push_back(
      platform::PendingRename{existing, newName, (flags & win::kMovefileReplaceExisting) != 0});
  registry.SetValue(platform::kSessionManagerKey, platform::kPendingRenamesValue, win::kRegMultiSz,
                    platform::PendingRenamesBytes(renames));
  return platform::Success();
}

// A missing registry key and a missing value both mean that no moves are waiting. Values are
// looked up by their case-folded name, so Restart has to fold the name in the same way to erase
// the value.
std::vector<platform::PendingRename> WindowsModel::PendingRenames() {
  RegKey* key = registry.Find(platform::kSessionManagerKey);
  if (key == nullptr)
    return {};
  const auto value =
      key->values.find(FoldCase(CodePage::SingleByte(), platform::kPendingRenamesValue));
  if (value == key->values.end())
    return {};
  return platform::ParsePendingRenames(value->second.bytes);
}

// Carries out the delayed moves in the order they were registered, each one seeing the results of
// those before it: with A to B and then B to C, the file ends as C. An entry that cannot be
// carried out is passed over and does not stop the rest.
void WindowsModel::Restart() {
  for (const platform::PendingRename& rename : PendingRenames()) {
    const std::string from = Key(rename.from);
    if (files.entries.count(from) == 0)
      continue;
    // An empty new name is the registry's way of asking for the file to be deleted.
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
  // The value is dropped even if some entries were passed over, so a second restart does not try
  // them again.
  if (RegKey* key = registry.Find(platform::kSessionManagerKey))
    key->values.erase(FoldCase(CodePage::SingleByte(), platform::kPendingRenamesValue));
  // The programs that held files open are gone.
  for (auto& [key, entry] : files.entries)
    entry.otherProcesses.clear();
}

platform::Status WindowsModel::MakeRemoveDirectoryA(const std::string& path) {
  if (const auto error = Enter(Op::kRemoveDirectoryA))
    return *error;
  const std::string key = Key(path);
  const auto entry = files.entries.find(key);
  // The kinds of failure are told apart in turn: a missing path gets the error that fits its
  // parent, a path to a file gets the directory error, and a folder held without delete sharing
  // gets a sharing violation.
  if (entry == files.entries.end())
    return MissingError(key);
  if (!entry->second.folder)
    return platform::WinError{kErrorDirectory};
  if (HeldWithoutDeleteSharing(key))
    return platform::WinError{win::kErrorSharingViolation};
  const std::string prefix = key + "\\";
  const auto next = std::next(entry);
  if (next != files.entries.end() && next->first.compare(0, prefix.size(), prefix) == 0)
    return platform::WinError{kErrorDirNotEmpty};
  files.entries.erase(entry);
  return platform::Success();
}

platform::Status WindowsModel::MakeDeleteFileA(const std::string& path) {
  if (const auto error = Enter(Op::kDeleteFileA))
    return *error;
  const std::string key = Key(path);
  const auto entry = files.entries.find(key);
  if (entry == files.entries.end())
    return MissingError(key);
  // The read-only attribute protects a file from deletion, so a caller has to clear it with
  // MakeSetFileAttributesA first. Folders are refused here and go through MakeRemoveDirectoryA.
  if (entry->second.folder || (entry->second.attributes & win::kFileAttributeReadonly) != 0)
    return platform::WinError{win::kErrorAccessDenied};
  if (HeldWithoutDeleteSharing(key))
    return platform::WinError{win::kErrorSharingViolation};
  files.entries.erase(entry);
  return platform::Success();
}

platform::ErrorOr<platform::FileInformation> WindowsModel::MakeGetFileInformationByHandle(
    KernelHandle file) {
  if (const auto error = Enter(Op::kGetFileInformationByHandle))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  platform::FileInformation info;
  info.attributes = entry->attributes | (entry->folder ? win::kFileAttributeDirectory : 0);
  info.lastWriteTime = entry->lastWriteTime;
  // The 64-bit size is split into two halves: 0x100000005 gives 1 in the high part and 5 in the
  // low one. The caller has to join them again for files of 4 GB or more.
  info.sizeHigh = static_cast<std::uint32_t>(entry->size >> 32);
  info.sizeLow = static_cast<std::uint32_t>(entry->size & 0xFFFFFFFFu);
  info.numberOfLinks = entry->links;
  return info;
}

platform::ErrorOr<std::string> WindowsModel::MakeGetFinalPathNameByHandleA(KernelHandle file) {
  if (const auto error = Enter(Op::kGetFinalPathNameByHandleA))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  // A link's target takes the place of the entry's own path. The result has the "\\?\" prefix of
  // the Windows call, as in "\\?\C:\dir\f.txt", so it must be taken off before comparing with an
  // ordinary path.
  return "\\\\?\\" + entry->linkTarget.value_or(entry->path);
}

platform::Status WindowsModel::MakeSetFileDispositionInfo(KernelHandle file, bool deleteFile) {
  if (const auto error = Enter(Op::kSetFileDispositionInfo))
    return *error;
  const auto open = kernel.open.find(file);
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  // The handle must have been opened with the delete right. The read-only attribute stands in the
  // way of marking the file, but not of taking the mark back.
  if ((open->second.holder.access & win::kDelete) == 0 ||
      (deleteFile && (entry->attributes & win::kFileAttributeReadonly) != 0)) {
    return platform::WinError{win::kErrorAccessDenied};
  }
  // Sets the same flag as opening with kFileFlagDeleteOnClose does. The entry stays in place for
  // now, and a later call with false cancels the deletion.
  open->second.deleteOnClose = deleteFile;
  return platform::Success();
}

platform::ErrorOr<std::string> WindowsModel::MakeSHGetSpecialFolderPathA(int csidl,
                                                                         bool /*create*/) {
  if (const auto error = Enter(Op::kSHGetSpecialFolderPathA))
    return *error;
  // Just the common application data folder is modelled. Other folder numbers, and a model where
  // that folder is not set, give the same error.
  if (csidl != win::kCsidlCommonAppdata || !files.commonAppData)
    return platform::WinError{win::kErrorPathNotFound};
  return *files.commonAppData;
}

platform::ErrorOr<std::string> WindowsModel::MakeGetTempPathA() {
  if (const auto error = Enter(Op::kGetTempPathA))
    return *error;
  if (!files.tempPath)
    return platform::WinError{win::kErrorPathNotFound};
  return *files.tempPath;
}

platform::ErrorOr<std::string> WindowsModel::MakeGetCurrentDirectoryA() {
  if (const auto error = Enter(Op::kGetCurrentDirectoryA))
    return *error;
  return files.currentDirectory;
}

platform::Status WindowsModel::MakeSetCurrentDirectoryA(const std::string& path) {
  if (const auto error = Enter(Op::kSetCurrentDirectoryA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return platform::WinError{win::kErrorFileNotFound};
  if (!entry->folder)
    return platform::WinError{win::kErrorDirectory};
  // Stores the path as the entry has it, not as the caller wrote it, so MakeGetCurrentDirectoryA
  // may give back another spelling than the one passed in.
  files.currentDirectory = entry->path;
  return platform::Success();
}

platform::ErrorOr<std::uint64_t> WindowsModel::MakeGetFileTime(KernelHandle file) {
  if (const auto error = Enter(Op::kGetFileTime))
    return *error;
  const FileEntry* entry = OpenFileEntry(file);
  if (entry == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  return entry->lastWriteTime;
}

platform::ErrorOr<std::uint32_t> WindowsModel::MakeGetFileAttributesA(const std::string& path) {
  if (const auto error = Enter(Op::kGetFileAttributesA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return MissingError(Key(path));
  return entry->attributes | (entry->folder ? win::kFileAttributeDirectory : 0);
}

platform::ErrorOr<platform::FileAttributeData> WindowsModel::MakeGetFileAttributesExA(
    const std::string& path) {
  if (const auto error = Enter(Op::kGetFileAttributesExA))
    return *error;
  const FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return MissingError(Key(path));
  platform::FileAttributeData data;
  data.attributes = entry->attributes | (entry->folder ? win::kFileAttributeDirectory : 0);
  data.lastWriteTime = entry->lastWriteTime;
  // The entry of a folder may hold a size, but 0 is reported, as in the find calls.
  data.size = entry->folder ? 0 : entry->size;
  return data;
}

platform::Status WindowsModel::MakeSetFileAttributesA(const std::string& path,
                                                      std::uint32_t attributes) {
  if (const auto error = Enter(Op::kSetFileAttributesA))
    return *error;
  FileEntry* entry = FindEntry(path);
  if (entry == nullptr)
    return platform::WinError{win::kErrorFileNotFound};
  // Whether an entry is a folder is decided by its `folder` field, so the directory bit is not
  // stored. Setting 0x11 stores 0x01, and MakeGetFileAttributesA then answers 0x11 for a folder
  // and 0x01 for a file.
  entry->attributes = attributes & ~win::kFileAttributeDirectory;
  return platform::Success();
}

// The mode is not looked at: the answer says whether the path exists, not whether it may be read
// or written.
platform::Status WindowsModel::MakeAccess(const std::string& path, int /*mode*/) {
  if (const auto error = Enter(Op::kAccess))
    return *error;
  if (FindEntry(path) == nullptr)
    return platform::WinError{win::kErrorFileNotFound};
  return platform::Success();
}

platform::Status WindowsModel::MakeMkdir(const std::string& path) {
  if (const auto error = Enter(Op::kMkdir))
    return *error;
  if (const auto error = AnsiPathError(locale.codePage, path))
    return *error;
  const std::string key = Key(path);
  // A file of that name stands in the way just as a folder does, and both give "already exists".
  if (files.entries.count(key) != 0)
    return platform::WinError{win::kErrorAlreadyExists};
  const std::string parent = ParentKey(key);
  // One level is made at a time: the folder above has to be there already, unless the key has no
  // parent at all.
  if (!parent.empty()) {
    const auto folder = files.entries.find(parent);
    if (folder == files.entries.end() || !folder->second.folder)
      return platform::WinError{win::kErrorPathNotFound};
  }
  AddFolder(path);
  return platform::Success();
}

// Puts the tree into plain strings, so that two states can be compared with ==. A file with
// content "abc", attributes 32 and time 5 becomes "abc|32|5". Open handles and holders are not
// part of it, so a change in those alone does not show.
std::map<std::string, std::string> FileTree(const WindowsModel& os) {
  std::map<std::string, std::string> tree;
  for (const auto& [key, entry] : os.files.entries) {
    tree[key] = entry.content + "|" + std::to_string(entry.attributes) + "|" +
                std::to_string(entry.lastWriteTime);
  }
  return tree;
}

}  // namespace model

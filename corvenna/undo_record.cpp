/*
 * Reads back what an earlier run left in its undo folder: the journal of the paths it created and
 * the tree of files it set aside. ReadUndoRecord takes the journal first, through ParseJournal,
 * and then walks the aside folder with ListAside. Both hold every path to IsOurRelativePath before
 * recording it. Failures come back as a cause text; the record may then be partly filled, so a
 * caller must look at the cause first. Nothing here changes the disk.
 */
#include "corvenna/undo_record.h"

#include <utility>

#include "corvenna/held_folder.h"
#include "platform/file_system_name.h"
#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

// Backup semantics let a folder open too, and the reparse flag opens a link instead of following
// it, so the check by handle sees what really bears the name.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
constexpr std::uint32_t kShareAll =
    win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete;

// The names of a relative path, split at its backslashes (never a trail
// byte).
std::vector<std::string> Names(const text::CodePage& cp, const std::string& relative) {
  // Starting with one empty name keeps empty parts visible: "a\\b" with a doubled backslash gives
  // "a", "" and "b", which IsOurRelativePath then refuses.
  std::vector<std::string> names(1);
  for (std::size_t pos = 0; pos < relative.size();) {
    const std::size_t length = cp.CharLength(relative, pos);
    if (length == 1 && relative[pos] == '\\')
      names.emplace_back();
    else
      names.back() += relative.substr(pos, length);
    pos += length;
  }
  return names;
}

std::string ReadAll(platform::Platform& os, platform::KernelHandle file) {
  std::string text;
  unsigned char buffer[4096];
  for (platform::ErrorOr<std::uint32_t> read = os.ReadFile(file, buffer, sizeof buffer);
       read && *read > 0; read = os.ReadFile(file, buffer, sizeof buffer)) {
    // Appended by count, so a zero byte in the file is kept and later fails the control character
    // test.
    text.append(reinterpret_cast<const char*>(buffer), *read);
  }
  return text;
}

// At the top level `relative` is empty; a backslash put before the name there would make an empty
// first name, which is refused.
std::string Joined(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "\\" + name;
}

// Lists one folder below "files\" into the record; the cause where
// something in it is not ours.
std::string ListAside(platform::Platform& os, const std::string& folder,
                      const std::string& folderFinal, const std::string& relative,
                      UndoRecord& record) {
  const text::CodePage cp = os.GetAnsiCodePage();
  // `folder` must end in a backslash, since the pattern and the entry names are appended to it
  // directly.
  platform::ErrorOr<platform::FindFirstResult> first = os.FindFirstFileNoBestFit(folder + "*.*");
  // Gone since it was held (or only planned, in a what-if run): nothing in it.
  if (!first &&
      (first.error() == win::kErrorFileNotFound || first.error() == win::kErrorPathNotFound))
    return std::string();
  if (!first)
    return text::Quoted(folder) + " cannot be listed (error " + std::to_string(first.error()) + ")";
  platform::ErrorOr<platform::FindData> entry = std::move(first->data);
  for (; entry; entry = os.FindNextFileNoBestFit(first->search.get())) {
    const std::string& name = entry->fileName;
    if (platform::IsDotEntry(name))
      continue;
    const std::string path = folder + name;
    const std::string below = Joined(relative, name);
    // Checked before the path is opened. The length limit in IsOurRelativePath also bounds the
    // recursion, as each level adds at least two bytes.
    if (!entry->nameHeldExactly || !IsOurRelativePath(cp, below))
      return text::Quoted(path) + " is named as no run of ours names a file";
    if ((entry->attributes & win::kFileAttributeDirectory) != 0) {
      // Stays held until the recursive listing below it has returned.
      const HeldFolder held = HeldFolder::Hold(os, path, Below(folderFinal, name));
      if (!held.held())
        return text::Quoted(path + "\\") + " is not a folder of ours: " + held.cause();
      // Recorded before its contents, so a parent precedes its children: "a", then "a\b".
      record.asideFolders.push_back(below);
      std::string cause = ListAside(os, path + "\\", held.finalPath(), below, record);
      if (!cause.empty())
        return cause;
      continue;
    }
    // Asking for no access lets even a file that another program has locked against reading be
    // opened for the check.
    const platform::ErrorOr<platform::UniqueKernelHandle> file =
        os.CreateFileA(path, 0, kShareAll, win::kOpenExisting, kOpenAsItself);
    const std::string cause =
        file ? NotPlainFileAt(os, file->get(), Below(folderFinal, name))
             : "it cannot be opened (error " + std::to_string(file.error()) + ")";
    if (!cause.empty())
      return text::Quoted(path) + " is not a file of ours: " + cause;
    record.asideFiles.push_back(below);
  }
  // Any error ends the loop, but only this one means that the list is complete.
  if (entry.error() != win::kErrorNoMoreFiles)
    return "the listing of " + text::Quoted(folder) + " broke off (error " +
           std::to_string(entry.error()) + ")";
  return std::string();
}

}  // namespace

bool IsOurRelativePath(const text::CodePage& cp, const std::string& relative) {
  if (relative.empty() || relative.size() >= win::kMaxPath)
    return false;
  for (const std::string& name : Names(cp, relative)) {
    // An empty name comes from a leading, trailing or doubled backslash; ".." would climb out of
    // the folder.
    if (name.empty() || name == "." || name == "..")
      return false;
    // A drive ("C:"), a stream ("a:b") or a forward slash.
    if (text::mbcs::FindLastOf(cp, name, ":/") != text::mbcs::npos)
      return false;
    for (const char c : name) {
      // Without the cast, a byte above 0x7F would be negative where char is signed, and an
      // accented letter would be refused.
      if (static_cast<unsigned char>(c) < 0x20)
        return false;
    }
  }
  return !platform::HoldsCharacterNoNameHolds(cp, relative) &&
         platform::FileSystemPath(cp, relative) == relative;
}

JournalRead ParseJournal(const text::CodePage& cp, const std::string& text) {
  JournalRead read;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos)
      break;  // a line cut by the kill: its path was never made
    const std::string line = text.substr(start, end - start);
    // The size test comes first: it makes the two index reads valid and leaves at least one byte
    // of path.
    const bool ours = line.size() > 2 && (line[0] == kFileLine || line[0] == kFolderLine) &&
                      line[1] == ' ' && IsOurRelativePath(cp, line.substr(2));
    if (!ours) {
      read.cause = "it holds a line no run of ours writes: " + text::Quoted(line);
      return read;
    }
    read.created.push_back(CreatedEntry{line[0], line.substr(2)});
    start = end + 2;
  }
  return read;
}

UndoRecordRead ReadUndoRecord(platform::Platform& os, const std::string& undoFolder,
                              const std::string& undoFinal) {
  UndoRecordRead read;
  const text::CodePage cp = os.GetAnsiCodePage();
  const std::string journalPath = undoFolder + kJournalName;
  // Deletion is not shared, so the name stays with this file while it is checked and read through
  // the one handle.
  platform::ErrorOr<platform::UniqueKernelHandle> journal =
      os.CreateFileA(journalPath, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, kOpenAsItself);
  if (journal) {
    const std::string cause = NotPlainFileAt(os, journal->get(), Below(undoFinal, kJournalName));
    if (!cause.empty()) {
      read.cause = text::Quoted(journalPath) + " is not a journal of ours: " + cause;
      return read;
    }
    JournalRead lines = ParseJournal(cp, ReadAll(os, journal->get()));
    if (!lines.cause.empty()) {
      read.cause = text::Quoted(journalPath) + " is not a journal of ours: " + lines.cause;
      return read;
    }
    // Tells an empty journal from none at all.
    read.record.hasJournal = true;
    read.record.created = std::move(lines.created);
  } else if (journal.error() != win::kErrorFileNotFound) {
    read.cause = text::Quoted(journalPath) + " cannot be read (error " +
                 std::to_string(journal.error()) + ")";
    return read;
  }
  const std::string aside = undoFolder + kAsideFolderName;
  const HeldFolder held = HeldFolder::Hold(os, aside, Below(undoFinal, kAsideFolderName));
  if (held.missing())
    return read;
  if (!held.held()) {
    read.cause = text::Quoted(aside + "\\") + " is not a folder of ours: " + held.cause();
    return read;
  }
  // Paths are recorded relative to the aside folder, hence the empty start.
  read.cause = ListAside(os, aside + "\\", held.finalPath(), std::string(), read.record);
  return read;
}

}  // namespace corvenna

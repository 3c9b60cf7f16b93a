/*
 * Makes a copy into the install folder reversible. Begin creates and holds a hidden undo folder
 * with a journal in it; the Before calls note each new path there, and MoveAside moves a file that
 * is to be replaced into a tree of the same shape below the undo folder. Commit drops the journal
 * and then the rest, while Undo reads the record back from disk and reverses it. UndoLeftOver does
 * the same for a run that was cut, so the presence of the journal decides between undoing and
 * merely tidying up. Paths are checked against expected final paths before they are acted on.
 */
#include "corvenna/copy_transaction.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "run/plain_file.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

// Backup semantics let CreateFileA open a folder too, and the reparse flag opens a link itself
// instead of what it points to, so that the checks see what really stands at the path.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
// Sharing deletion is what lets MoveFileExA move a file while this code still holds a handle to
// it.
constexpr std::uint32_t kShareAll =
    win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete;

// The ANSI calls take a folder without its trailing backslash.
std::string WithoutSeparator(const std::string& folder) {
  // Drops the last character without looking at it, so it is only for paths that end with the
  // separator.
  return folder.substr(0, folder.size() - 1);
}

bool IsMissing(std::uint32_t error) {
  return error == win::kErrorFileNotFound || error == win::kErrorPathNotFound;
}

// What the relative path lies in, with no backslash at its end; empty for
// the top.
std::string FolderOf(const text::CodePage& cp, const std::string& relative) {
  // Searched with the code page, since the trail byte of a double-byte character can have the
  // value of a backslash. "data\x.bin" gives "data", and "x.bin" gives the empty text.
  const std::size_t slash = text::mbcs::FindLastOf(cp, relative, "\\");
  return slash == text::mbcs::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

// installFolder must end with its backslash, as names are appended to it directly. Later members
// are built from earlier ones (journalPath_ from undoFolder_, undoFolder_ from installFolder_), so
// the class must declare them in this order.
CopyTransaction::CopyTransaction(platform::Platform& os, std::string installFolder,
                                 std::string installFinal, run::RunLog& log)
    : os_(os),
      log_(log),
      cp_(os.GetAnsiCodePage()),
      installFolder_(std::move(installFolder)),
      installFinal_(std::move(installFinal)),
      undoFolder_(installFolder_ + kUndoFolderName + "\\"),
      asideFolder_(undoFolder_ + kAsideFolderName + "\\"),
      journalPath_(undoFolder_ + kJournalName),
      undoFinal_(Below(installFinal_, kUndoFolderName)) {}

// With the install folder "C:\App\", "C:\App\data\x.bin" becomes "data\x.bin". The prefix is
// compared byte for byte, and a path that does not begin with it comes back whole.
std::string CopyTransaction::Relative(const std::string& path) const {
  return path.compare(0, installFolder_.size(), installFolder_) == 0
             ? path.substr(installFolder_.size())
             : path;
}

// Everything is checked before anything is changed: the folder itself, its record, and the folders
// that files would go back into. kUndone means that a left over was dealt with, also when some of
// it could not be put back; the log tells which.
CopyTransaction::LeftOver CopyTransaction::UndoLeftOver() {
  HeldFolder undo = HeldFolder::Hold(os_, undoFolder_, undoFinal_);
  // A file of that name is no undo folder: left alone, as it always was.
  if (undo.missing() || undo.isFile())
    return LeftOver::kNone;
  if (!undo.held()) {
    log_.WriteCause("Nothing is copied: " + text::Quoted(undoFolder_) +
                    " is not an undo folder of ours: " + undo.cause() +
                    "; nothing in it is acted on");
    return LeftOver::kRefused;
  }
  UndoRecordRead read = ReadUndoRecord(os_, undoFolder_, undoFinal_);
  // The homes are checked only for a record that was read without complaint; either cause refuses
  // the whole undo folder.
  if (read.cause.empty())
    read.cause = HomeCause(read.record);
  if (!read.cause.empty()) {
    log_.WriteCause("Nothing is copied: the undo folder " + text::Quoted(undoFolder_) +
                    " holds what no run of ours wrote: " + read.cause +
                    "; nothing in it is acted on");
    return LeftOver::kRefused;
  }
  undo.Release();
  // Without its journal the copy had ended: only its removal was cut.
  if (!read.record.hasJournal) {
    log_.Write("A transacted copy ended, but the removal of " + text::Quoted(undoFolder_) +
               " was cut short: removing it");
    (void)RemoveTree(undoFolder_, undoFinal_);
    return LeftOver::kUndone;
  }
  log_.Write("A transacted copy was cut short: putting back what it changed in " +
             text::Quoted(installFolder_));
  const bool whole = PutBack(read.record);
  log_.WriteDone(whole ? "The copy that was cut short is undone"
                       : "The copy that was cut short could not be undone fully",
                 whole ? "The copy that was cut short would be undone"
                       : "The copy that was cut short could not be undone fully");
  return LeftOver::kUndone;
}

platform::Status CopyTransaction::Begin() {
  // Creating the folder is also the test for a left over: an existing one makes this fail, and
  // only then is UndoLeftOver asked.
  platform::Status made = os_._mkdir(WithoutSeparator(undoFolder_));
  // Left by a run whose marker is gone: finished first, as any left over.
  if (!made && made.error() == win::kErrorAlreadyExists) {
    const LeftOver leftOver = UndoLeftOver();
    if (leftOver == LeftOver::kRefused)
      return platform::WinError{win::kErrorAccessDenied};
    // After an undo that was not complete the folder is still there, so this second attempt fails
    // and Begin reports it. For kNone, such as a file of that name, the first error stands.
    if (leftOver == LeftOver::kUndone)
      made = os_._mkdir(WithoutSeparator(undoFolder_));
  }
  if (!made) {
    log_.WriteCause("Could not create the folder " + text::Quoted(undoFolder_) +
                    " for the undo: " + log_.ErrorText(made.error()));
    return made;
  }
  // Held from now on, so that it cannot be swapped for a link to elsewhere.
  undoHeld_ = HeldFolder::Hold(os_, undoFolder_, undoFinal_);
  if (!undoHeld_.held()) {
    log_.WriteCause("Could not use the folder " + text::Quoted(undoFolder_) +
                    " for the undo: " + undoHeld_.cause());
    (void)os_.RemoveDirectoryA(WithoutSeparator(undoFolder_));
    return platform::WinError{win::kErrorAccessDenied};
  }
  (void)os_.SetFileAttributesA(WithoutSeparator(undoFolder_), win::kFileAttributeHidden);
  // Must be new, so that a journal never mixes the lines of two runs. Others may read it while it
  // is open, but not write or delete it.
  platform::ErrorOr<platform::UniqueKernelHandle> journal =
      os_.CreateFileA(journalPath_, win::kGenericWrite, win::kFileShareRead, win::kCreateNew,
                      win::kFileAttributeArchive);
  if (!journal) {
    log_.WriteCause("Could not create " + text::Quoted(journalPath_) +
                    " for the undo: " + log_.ErrorText(journal.error()));
    undoHeld_.Release();
    (void)os_.RemoveDirectoryA(WithoutSeparator(undoFolder_));
    return platform::WinError{journal.error()};
  }
  journal_ = std::move(*journal);
  log_.WriteDone("Transacted: replaced files go aside into " + text::Quoted(undoFolder_),
                 "Transacted: replaced files would go aside into " + text::Quoted(undoFolder_));
  return platform::Success();
}

// Appends one line: the kind, a blank, the path relative to the install folder, and CR LF. When
// this fails the caller must not make the path, since an undo would not know of it.
platform::Status CopyTransaction::Note(char kind, const std::string& path) {
  // Written before the path is made, so that a kill in between leaves it
  // known; a line the kill cut is of a path never made.
  const platform::Status written =
      os_.WriteFile(journal_.get(), std::string(1, kind) + ' ' + Relative(path) + "\r\n");
  if (!written)
    log_.WriteCause("Could not note " + text::Quoted(path) +
                    " for the undo: " + log_.ErrorText(written.error()));
  else
    ++created_;
  return written;
}

platform::Status CopyTransaction::BeforeCreateFolder(const std::string& folder) {
  return Note(kFolderLine, folder);
}

platform::Status CopyTransaction::BeforeCreateFile(const std::string& file) {
  return Note(kFileLine, file);
}

// The empty text stands for the aside folder itself. The hold stays in asideHeld_ until
// ReleaseHolds, so a level checked once cannot be exchanged between later moves, and the map also
// tells MakeAsideFolders which levels are done.
platform::Status CopyTransaction::HoldAsideFolder(const std::string& relative) {
  const std::string path =
      relative.empty() ? WithoutSeparator(asideFolder_) : asideFolder_ + relative;
  const std::string asideFinal = Below(undoFinal_, kAsideFolderName);
  HeldFolder held =
      HeldFolder::Hold(os_, path, relative.empty() ? asideFinal : Below(asideFinal, relative));
  if (!held.held()) {
    log_.Write("Could not use " + text::Quoted(path) + " for the undo: " + held.cause());
    return platform::WinError{win::kErrorAccessDenied};
  }
  asideHeld_[relative] = std::move(held);
  return platform::Success();
}

platform::Status CopyTransaction::MakeAsideFolders(const std::string& relativeFolder) {
  // Each level once per run, parents first; "files\" itself is the first.
  std::vector<std::string> levels{std::string()};
  // Collects each parent on the way to the end: "data\maps" gives the empty text, "data" and
  // "data\maps", while a file at the top gives the empty text alone. Moving on by whole characters
  // keeps a trail byte from being taken for a backslash.
  for (std::size_t pos = 0; pos <= relativeFolder.size();) {
    const bool end = pos == relativeFolder.size();
    if (end || (relativeFolder[pos] == '\\' && cp_.CharLength(relativeFolder, pos) == 1)) {
      if (pos > 0)
        levels.push_back(relativeFolder.substr(0, pos));
      if (end)
        break;
      ++pos;
      continue;
    }
    pos += cp_.CharLength(relativeFolder, pos);
  }
  for (const std::string& level : levels) {
    if (asideHeld_.count(level) != 0)
      continue;
    const platform::Status made =
        os_._mkdir(level.empty() ? WithoutSeparator(asideFolder_) : asideFolder_ + level);
    // A level that exists already is accepted here, because the hold that follows still has to
    // find it at its expected final path.
    if (!made && made.error() != win::kErrorAlreadyExists && made.error() != win::kErrorFileExists)
      return made;
    const platform::Status held = HoldAsideFolder(level);
    if (!held)
      return held;
  }
  return platform::Success();
}

// Moves the file out of the way by rename, so its content is not copied. The checks go through the
// open handle, which stays with the same file whatever happens to its name.
platform::Status CopyTransaction::MoveAside(const std::string& file,
                                            const std::string& expectedFinal) {
  const std::string relative = Relative(file);
  // Opened first: a file in use, or not there, says so before any folder
  // is made for it.
  const platform::ErrorOr<platform::UniqueKernelHandle> opened = os_.CreateFileA(
      file, win::kDelete | win::kFileReadAttributes, kShareAll, win::kOpenExisting, kOpenAsItself);
  if (!opened)
    return platform::WinError{opened.error()};
  const std::string cause = NotPlainFileAt(os_, opened->get(), expectedFinal);
  if (!cause.empty()) {
    log_.Write("Not moved aside for the undo: " + text::Quoted(file) +
               " is not a plain file: " + cause);
    return platform::WinError{win::kErrorAccessDenied};
  }
  const platform::Status folders = MakeAsideFolders(FolderOf(cp_, relative));
  if (!folders)
    return folders;
  // Without the replace flag the move fails if a file of that name is already aside, so the first
  // original cannot be overwritten by a later version.
  const platform::Status moved = os_.MoveFileExA(file, asideFolder_ + relative, 0);
  if (!moved)
    return moved;
  // Counted before the check below, because by then the file has left its place even if the check
  // fails.
  ++movedAside_;
  // The handle follows the file: it tells where the move took it.
  const std::string aside = Below(Below(undoFinal_, kAsideFolderName), relative);
  const platform::ErrorOr<std::string> final = FinalPathOf(os_, opened->get());
  // The move went by path, so a folder exchanged on the way could have led it elsewhere. Both
  // paths are brought into comparable form first, and a final path that cannot be read counts as a
  // mismatch.
  if (!final || run::ComparablePath(cp_, *final) != run::ComparablePath(cp_, aside)) {
    log_.Write("The file moved aside for the undo is not in " + text::Quoted(aside) + ": " +
               (final ? text::Quoted(*final) : "its place cannot be read"));
    return platform::WinError{win::kErrorAccessDenied};
  }
  return platform::Success();
}

// Returns the reason to refuse the record, or the empty text. For the aside files "data\a",
// "data\b" and "c", only "data" is checked, and once.
std::string CopyTransaction::HomeCause(const UndoRecord& record) {
  // Each folder a file goes back into once: it must lie where it did.
  std::set<std::string> checked;
  for (const std::string& relative : record.asideFiles) {
    const std::string folder = FolderOf(cp_, relative);
    if (folder.empty() || !checked.insert(folder).second)
      continue;
    const HeldFolder home =
        HeldFolder::Hold(os_, installFolder_ + folder, Below(installFinal_, folder));
    // A missing folder is no reason to refuse the whole record; MoveBackOne reports it for each
    // file that needs it.
    if (!home.held() && !home.missing())
      return "the folder " + text::Quoted(installFolder_ + folder) + " that " +
             text::Quoted(asideFolder_ + relative) + " would go back into is not the one it came " +
             "from: " + home.cause();
  }
  return std::string();
}

// Read from disk even in the run that wrote it, so that Undo works from the same record as a later
// run would. On false, record is untouched.
bool CopyTransaction::ReadRecord(UndoRecord& record) {
  UndoRecordRead read = ReadUndoRecord(os_, undoFolder_, undoFinal_);
  if (!read.cause.empty()) {
    log_.Write("Nothing is put back: the undo folder " + text::Quoted(undoFolder_) +
               " holds what this run did not write: " + read.cause);
    return false;
  }
  record = std::move(read.record);
  return true;
}

// Goes through the journal backwards, files first and folders after. With "data", "data\maps" and
// the file "data\maps\a" noted in that order, the file goes first, then "data\maps", then "data",
// so each folder is empty by its turn. What is left alone as not ours does not make the result
// false; a removal that fails does.
bool CopyTransaction::DeleteCreated(const UndoRecord& record) {
  bool whole = true;
  for (auto it = record.created.rbegin(); it != record.created.rend(); ++it) {
    if (it->kind != kFileLine)
      continue;
    const std::string path = installFolder_ + it->relative;
    // Shares nothing, so a file that another program has open fails here and is reported, and
    // nobody can open it between the check and the deletion.
    const platform::ErrorOr<platform::UniqueKernelHandle> opened = os_.CreateFileA(
        path, win::kGenericRead | win::kDelete, 0, win::kOpenExisting, kOpenAsItself);
    if (!opened) {
      if (IsMissing(opened.error()))
        continue;  // never made
      whole = false;
      log_.Write("Could not remove " + text::Quoted(path) + ": " + log_.ErrorText(opened.error()));
      continue;
    }
    // What stands there now is no file of ours: left as it is.
    const std::string cause =
        NotPlainFileAt(os_, opened->get(), Below(installFinal_, it->relative));
    if (!cause.empty()) {
      log_.Write("Left " + text::Quoted(path) + " alone: " + cause);
      continue;
    }
    const platform::Status removed = run::DeleteWhenClosed(os_, opened->get(), path);
    if (!removed) {
      whole = false;
      log_.Write("Could not remove " + text::Quoted(path) + ": " + log_.ErrorText(removed.error()));
    }
  }
  for (auto it = record.created.rbegin(); it != record.created.rend(); ++it) {
    if (it->kind != kFolderLine)
      continue;
    const std::string path = installFolder_ + it->relative;
    HeldFolder folder = HeldFolder::Hold(os_, path, Below(installFinal_, it->relative));
    if (folder.missing())
      continue;
    if (!folder.held()) {
      log_.Write("Left the folder " + text::Quoted(path) + " alone: " + folder.cause());
      continue;
    }
    // The hold has served its check and is given up before the folder is removed by path.
    folder.Release();
    // A folder that holds more was there before: its creation failed on
    // it after the journal named it.
    const platform::Status removed = os_.RemoveDirectoryA(path);
    if (!removed && !IsMissing(removed.error()) && removed.error() != win::kErrorDirNotEmpty) {
      whole = false;
      log_.Write("Could not remove the folder " + text::Quoted(path) + ": " +
                 log_.ErrorText(removed.error()));
    }
  }
  return whole;
}

// Puts one file back by rename, and reports and returns false on any doubt. The handle opened
// first shares deletion, so it can stay open across the move and tell afterwards where the file
// went.
bool CopyTransaction::MoveBackOne(const std::string& relative) {
  const std::string from = asideFolder_ + relative;
  const std::string to = installFolder_ + relative;
  const std::string home = Below(installFinal_, relative);
  const platform::ErrorOr<platform::UniqueKernelHandle> aside = os_.CreateFileA(
      from, win::kDelete | win::kFileReadAttributes, kShareAll, win::kOpenExisting, kOpenAsItself);
  std::string cause = aside ? NotPlainFileAt(os_, aside->get(),
                                             Below(Below(undoFinal_, kAsideFolderName), relative))
                            : "it cannot be opened (error " + std::to_string(aside.error()) + ")";
  // Its folder is held while it goes back, and must lie where it did.
  HeldFolder into;
  const std::string folder = FolderOf(cp_, relative);
  if (cause.empty() && !folder.empty()) {
    into = HeldFolder::Hold(os_, installFolder_ + folder, Below(installFinal_, folder));
    // Here a missing folder is a failure too, since the file has nowhere to go; it then stays in
    // the aside folder.
    if (!into.held())
      cause = "its folder " + text::Quoted(installFolder_ + folder) + " is not the folder it " +
              "came from: " + into.cause();
  }
  if (!cause.empty()) {
    log_.Write("Could not put back " + text::Quoted(to) + ": " + cause);
    return false;
  }
  // A copy cut or made in its place goes; a read-only one would refuse.
  // What is no plain file there is replaced as itself by the move.
  if (const platform::ErrorOr<platform::UniqueKernelHandle> there =
          os_.CreateFileA(to, win::kGenericRead, kShareAll, win::kOpenExisting, kOpenAsItself)) {
    // Only a plain file at its expected place loses its read-only flag. The handle ends with this
    // block, before the move replaces that file.
    const platform::ErrorOr<platform::FileInformation> info =
        os_.GetFileInformationByHandle(there->get());
    if (info && (info->attributes & win::kFileAttributeReadonly) != 0 &&
        NotPlainFileAt(os_, there->get(), home).empty())
      (void)os_.SetFileAttributesA(to, info->attributes & ~win::kFileAttributeReadonly);
  }
  const platform::Status moved = os_.MoveFileExA(from, to, win::kMovefileReplaceExisting);
  if (!moved) {
    log_.Write("Could not put back " + text::Quoted(to) + ": " + log_.ErrorText(moved.error()));
    return false;
  }
  // The same check as in MoveAside, in the other direction: the move counts only if the handle's
  // file now lies at its home.
  const platform::ErrorOr<std::string> final = FinalPathOf(os_, aside->get());
  if (!final || run::ComparablePath(cp_, *final) != run::ComparablePath(cp_, home)) {
    log_.Write("What was put back as " + text::Quoted(to) +
               " is not there: " + (final ? text::Quoted(*final) : "its place cannot be read"));
    return false;
  }
  return true;
}

bool CopyTransaction::MoveBack(const UndoRecord& record) {
  bool whole = true;
  // The call stands before "&& whole" so that the remaining files are still tried after one has
  // failed.
  for (const std::string& relative : record.asideFiles)
    whole = MoveBackOne(relative) && whole;
  return whole;
}

// Deletes the folder, given with its backslash, and all below it, depth first. A missing folder
// counts as success. Whatever is not at its expected final path is left and makes the result
// false, so a link is not followed out of the tree.
bool CopyTransaction::RemoveTree(const std::string& folder, const std::string& folderFinal) {
  HeldFolder held = HeldFolder::Hold(os_, folder, folderFinal);
  if (held.missing())
    return true;
  if (!held.held()) {
    log_.Write("Left " + text::Quoted(folder) + " alone: " + held.cause());
    return false;
  }
  bool whole = true;
  if (platform::ErrorOr<platform::FindFirstResult> first =
          os_.FindFirstFileNoBestFit(folder + "*.*")) {
    for (platform::ErrorOr<platform::FindData> entry = std::move(first->data); entry;
         entry = os_.FindNextFileNoBestFit(first->search.get())) {
      const std::string& name = entry->fileName;
      if (platform::IsDotEntry(name))
        continue;
      // The name in the code page is not the entry's true one and could mean another file, so the
      // entry stays, and the folder with it.
      if (!entry->nameHeldExactly) {
        whole = false;
        continue;
      }
      const std::string path = folder + name;
      if ((entry->attributes & win::kFileAttributeDirectory) != 0) {
        // The expected path grows from the final path of the held parent, so each level is checked
        // against the one above it.
        whole = RemoveTree(path + "\\", Below(held.finalPath(), name)) && whole;
        continue;
      }
      const platform::ErrorOr<platform::UniqueKernelHandle> file = os_.CreateFileA(
          path, win::kGenericRead | win::kDelete, 0, win::kOpenExisting, kOpenAsItself);
      std::string cause = file ? NotPlainFileAt(os_, file->get(), Below(held.finalPath(), name))
                               : "it cannot be opened (error " + std::to_string(file.error()) + ")";
      if (cause.empty()) {
        // The file goes when its handle closes at the end of this pass, before its folder is
        // removed below.
        const platform::Status removed = run::DeleteWhenClosed(os_, file->get(), path);
        if (!removed)
          cause = log_.ErrorText(removed.error());
      }
      if (!cause.empty()) {
        whole = false;
        log_.Write("Could not remove " + text::Quoted(path) + ": " + cause);
      }
    }
  }
  // By now the search handle is closed as well, as it ended with the block above; an open one
  // would keep the folder from going.
  held.Release();
  const platform::Status removed = os_.RemoveDirectoryA(WithoutSeparator(folder));
  if (!removed)
    log_.Write("Could not remove " + text::Quoted(folder) + ": " + log_.ErrorText(removed.error()));
  return removed.ok() && whole;
}

// Has to run before RemoveTree, which removes these very folders.
void CopyTransaction::ReleaseHolds() {
  asideHeld_.clear();
  undoHeld_.Release();
}

// New files are deleted before the old ones come back. In the other order, a path that is both in
// the journal and aside would lose the original just put back. Both steps run even if the first
// fails, and the undo folder with its journal is removed only when both succeeded.
bool CopyTransaction::PutBack(const UndoRecord& record) {
  const bool deleted = DeleteCreated(record);
  const bool movedBack = MoveBack(record);
  // Kept for the next run to try again where something would not go back.
  if (!deleted || !movedBack)
    return false;
  ReleaseHolds();
  // The journal last but the folder: until it is gone, a kill means undo.
  (void)RemoveTree(asideFolder_, Below(undoFinal_, kAsideFolderName));
  // The result is not needed, as RemoveTree tries again on a journal that is still there and
  // reports what it cannot remove.
  const run::RemovalResult journal = run::RemovePlainFile(os_, journalPath_);
  (void)journal;
  return RemoveTree(undoFolder_, undoFinal_);
}

bool CopyTransaction::Undo() {
  log_.Write("Undoing the update: " + std::to_string(created_) + " made, " +
             std::to_string(movedAside_) + " moved aside");
  // Closed first, because the open handle does not share deletion and would keep PutBack from
  // removing the journal.
  journal_.reset();
  UndoRecord record;
  // PutBack runs only on a record that was read without complaint. The result is true only if the
  // undo folder itself is gone too.
  const bool whole = ReadRecord(record) && PutBack(record);
  log_.WriteDone(whole ? "The update is undone: " + text::Quoted(installFolder_) + " is as it was"
                       : "The update could not be undone fully",
                 whole ? "The update would be undone" : "The update could not be undone fully");
  return whole;
}

// The result tells whether the undo folder could be removed. The journal handle and the holds are
// given up first, since they would stand in the way of that.
bool CopyTransaction::Commit() {
  journal_.reset();
  ReleaseHolds();
  // The journal goes first: from then on the copy stands, and a kill
  // leaves only the removal to finish.
  const run::RemovalResult ended = run::RemovePlainFile(os_, journalPath_);
  // A journal that is already missing is as good as one removed here, since UndoLeftOver goes by
  // whether the record has one.
  if (ended.removal != run::Removal::kRemoved && ended.removal != run::Removal::kMissing)
    log_.Write("Could not remove " + text::Quoted(journalPath_) + ": " + ended.cause);
  if (RemoveTree(undoFolder_, undoFinal_))
    return true;
  log_.Write("The replaced files could not all be removed from " + text::Quoted(undoFolder_) +
             ": the next run removes them");
  return false;
}

}  // namespace corvenna

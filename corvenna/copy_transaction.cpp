#include "corvenna/copy_transaction.h"

#include <utility>
#include <vector>

#include "platform/find_data.h"
#include "platform/win_constants.h"

namespace corvenna {
namespace {

// The ANSI calls take a folder without its trailing backslash.
std::string WithoutSeparator(const std::string& folder) {
  return folder.substr(0, folder.size() - 1);
}

constexpr char kAsideFolderName[] = "files";
constexpr char kJournalName[] = "created";
constexpr char kFileLine = 'F';
constexpr char kFolderLine = 'D';

struct Created {
  char kind;
  std::string relative;
};

std::vector<Created> ParseJournal(const std::string& text) {
  std::vector<Created> created;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos)
      end = text.size();  // a line cut by the kill: its path was never made
    else if (end - start > 2 && (text[start] == kFileLine || text[start] == kFolderLine) &&
             text[start + 1] == ' ')
      created.push_back(Created{text[start], text.substr(start + 2, end - start - 2)});
    start = end + 2;
  }
  return created;
}

}  // namespace

CopyTransaction::CopyTransaction(platform::Platform& os, std::string installFolder,
                                 run::RunLog& log)
    : os_(os),
      log_(log),
      cp_(os.GetAnsiCodePage()),
      installFolder_(std::move(installFolder)),
      undoFolder_(installFolder_ + kUndoFolderName + "\\"),
      asideFolder_(undoFolder_ + kAsideFolderName + "\\"),
      journalPath_(undoFolder_ + kJournalName) {}

std::string CopyTransaction::Relative(const std::string& path) const {
  return path.compare(0, installFolder_.size(), installFolder_) == 0
             ? path.substr(installFolder_.size())
             : path;
}

bool CopyTransaction::UndoLeftOver() {
  const platform::ErrorOr<std::uint32_t> left =
      os_.GetFileAttributesA(WithoutSeparator(undoFolder_));
  if (!left || (*left & win::kFileAttributeDirectory) == 0)
    return false;
  // Without its journal the copy had ended: only its removal was cut.
  if (!os_.GetFileAttributesA(journalPath_)) {
    log_.Write("A transacted copy ended, but the removal of " + text::Quoted(undoFolder_) +
               " was cut short: removing it");
    (void)RemoveTree(undoFolder_);
    return true;
  }
  log_.Write("A transacted copy was cut short: putting back what it changed in " +
             text::Quoted(installFolder_));
  const bool whole = PutBack();
  log_.WriteDone(whole ? "The copy that was cut short is undone"
                       : "The copy that was cut short could not be undone fully",
                 whole ? "The copy that was cut short would be undone"
                       : "The copy that was cut short could not be undone fully");
  return true;
}

platform::Status CopyTransaction::Begin() {
  platform::Status made = os_._mkdir(WithoutSeparator(undoFolder_));
  // Left by a run whose marker is gone: finished first, as any left over.
  if (!made && made.error() == win::kErrorAlreadyExists && UndoLeftOver())
    made = os_._mkdir(WithoutSeparator(undoFolder_));
  if (!made) {
    log_.WriteCause("Could not create the folder " + text::Quoted(undoFolder_) +
                    " for the undo: " + log_.ErrorText(made.error()));
    return made;
  }
  (void)os_.SetFileAttributesA(WithoutSeparator(undoFolder_), win::kFileAttributeHidden);
  platform::ErrorOr<platform::UniqueKernelHandle> journal =
      os_.CreateFileA(journalPath_, win::kGenericWrite, win::kFileShareRead, win::kCreateNew,
                      win::kFileAttributeArchive);
  if (!journal) {
    log_.WriteCause("Could not create " + text::Quoted(journalPath_) +
                    " for the undo: " + log_.ErrorText(journal.error()));
    (void)os_.RemoveDirectoryA(WithoutSeparator(undoFolder_));
    return platform::WinError{journal.error()};
  }
  journal_ = std::move(*journal);
  log_.WriteDone("Transacted: replaced files go aside into " + text::Quoted(undoFolder_),
                 "Transacted: replaced files would go aside into " + text::Quoted(undoFolder_));
  return platform::Success();
}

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

platform::Status CopyTransaction::MakeAsideFolders(const std::string& relativeFolder) {
  // Each level once per run, parents first.
  for (std::size_t pos = 0; pos < relativeFolder.size();
       pos += cp_.CharLength(relativeFolder, pos)) {
    if (relativeFolder[pos] != '\\' || cp_.CharLength(relativeFolder, pos) != 1)
      continue;
    const std::string level = relativeFolder.substr(0, pos);
    if (!asideFoldersMade_.insert(level).second)
      continue;
    const platform::Status made = os_._mkdir(asideFolder_ + level);
    if (!made && made.error() != win::kErrorAlreadyExists && made.error() != win::kErrorFileExists)
      return made;
  }
  return platform::Success();
}

platform::Status CopyTransaction::MoveAside(const std::string& file) {
  const std::string relative = Relative(file);
  if (asideFoldersMade_.insert(std::string()).second) {
    const platform::Status made = os_._mkdir(WithoutSeparator(asideFolder_));
    if (!made && made.error() != win::kErrorAlreadyExists)
      return made;
  }
  const std::size_t slash = relative.rfind('\\');
  if (slash != std::string::npos) {
    const platform::Status folders = MakeAsideFolders(relative.substr(0, slash + 1));
    if (!folders)
      return folders;
  }
  const platform::Status moved = os_.MoveFileExA(file, asideFolder_ + relative, 0);
  if (moved)
    ++movedAside_;
  return moved;
}

bool CopyTransaction::ClearReadOnly(const std::string& path) {
  const platform::ErrorOr<std::uint32_t> attributes = os_.GetFileAttributesA(path);
  if (!attributes)
    return false;
  if ((*attributes & win::kFileAttributeReadonly) != 0)
    (void)os_.SetFileAttributesA(path, *attributes & ~win::kFileAttributeReadonly);
  return true;
}

bool CopyTransaction::DeleteCreated() {
  std::string text;
  platform::ErrorOr<platform::UniqueKernelHandle> journal =
      os_.CreateFileA(journalPath_, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                      win::kOpenExisting, win::kFileAttributeArchive);
  if (journal) {
    unsigned char buffer[4096];
    for (platform::ErrorOr<std::uint32_t> read =
             os_.ReadFile(journal->get(), buffer, sizeof buffer);
         read && *read > 0; read = os_.ReadFile(journal->get(), buffer, sizeof buffer)) {
      text.append(reinterpret_cast<const char*>(buffer), *read);
    }
  } else if (journal.error() != win::kErrorFileNotFound) {
    log_.Write("Could not read " + text::Quoted(journalPath_) + ": " +
               log_.ErrorText(journal.error()));
    return false;
  }
  const std::vector<Created> created = ParseJournal(text);
  bool whole = true;
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    if (it->kind != kFileLine)
      continue;
    const std::string path = installFolder_ + it->relative;
    if (!ClearReadOnly(path))
      continue;  // never made
    const platform::Status removed = os_.DeleteFileA(path);
    if (!removed) {
      whole = false;
      log_.Write("Could not remove " + text::Quoted(path) + ": " + log_.ErrorText(removed.error()));
    }
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    if (it->kind != kFolderLine)
      continue;
    const std::string path = installFolder_ + it->relative;
    // A folder that holds more was there before: its creation failed on
    // it after the journal named it.
    const platform::Status removed = os_.RemoveDirectoryA(path);
    if (!removed && removed.error() != win::kErrorFileNotFound &&
        removed.error() != win::kErrorPathNotFound && removed.error() != win::kErrorDirNotEmpty) {
      whole = false;
      log_.Write("Could not remove the folder " + text::Quoted(path) + ": " +
                 log_.ErrorText(removed.error()));
    }
  }
  return whole;
}

bool CopyTransaction::MoveBack(const std::string& asideFolder, const std::string& installFolder) {
  platform::ErrorOr<platform::FindFirstResult> first = os_.FindFirstFileA(asideFolder + "*.*");
  if (!first)
    return first.error() == win::kErrorFileNotFound || first.error() == win::kErrorPathNotFound;
  bool whole = true;
  for (platform::ErrorOr<platform::FindData> entry = std::move(first->data); entry;
       entry = os_.FindNextFileA(first->search.get())) {
    if (platform::IsDotEntry(entry->fileName))
      continue;
    const std::string from = asideFolder + entry->fileName;
    const std::string to = installFolder + entry->fileName;
    if ((entry->attributes & win::kFileAttributeDirectory) != 0) {
      whole = MoveBack(from + "\\", to + "\\") && whole;
      continue;
    }
    // A copy cut or made in its place goes; a read-only one would refuse.
    ClearReadOnly(to);
    const platform::Status moved = os_.MoveFileExA(from, to, win::kMovefileReplaceExisting);
    if (!moved) {
      whole = false;
      log_.Write("Could not put back " + text::Quoted(to) + ": " + log_.ErrorText(moved.error()));
    }
  }
  return whole;
}

bool CopyTransaction::RemoveTree(const std::string& folder) {
  bool whole = true;
  if (platform::ErrorOr<platform::FindFirstResult> first = os_.FindFirstFileA(folder + "*.*")) {
    for (platform::ErrorOr<platform::FindData> entry = std::move(first->data); entry;
         entry = os_.FindNextFileA(first->search.get())) {
      if (platform::IsDotEntry(entry->fileName))
        continue;
      const std::string path = folder + entry->fileName;
      if ((entry->attributes & win::kFileAttributeDirectory) != 0) {
        whole = RemoveTree(path + "\\") && whole;
        continue;
      }
      // The listing has the attributes: one call less per file.
      if ((entry->attributes & win::kFileAttributeReadonly) != 0)
        (void)os_.SetFileAttributesA(path, entry->attributes & ~win::kFileAttributeReadonly);
      whole = os_.DeleteFileA(path).ok() && whole;
    }
  }
  const platform::Status removed = os_.RemoveDirectoryA(WithoutSeparator(folder));
  if (!removed)
    log_.Write("Could not remove " + text::Quoted(folder) + ": " + log_.ErrorText(removed.error()));
  return removed.ok() && whole;
}

bool CopyTransaction::PutBack() {
  journal_.reset();
  const bool deleted = DeleteCreated();
  const bool movedBack = MoveBack(asideFolder_, installFolder_);
  // Kept for the next run to try again where something would not go back.
  if (!deleted || !movedBack)
    return false;
  // The journal last but the folder: until it is gone, a kill means undo.
  (void)RemoveTree(asideFolder_);
  (void)os_.DeleteFileA(journalPath_);
  return RemoveTree(undoFolder_);
}

bool CopyTransaction::Undo() {
  log_.Write("Undoing the update: " + std::to_string(created_) + " made, " +
             std::to_string(movedAside_) + " moved aside");
  const bool whole = PutBack();
  log_.WriteDone(whole ? "The update is undone: " + text::Quoted(installFolder_) + " is as it was"
                       : "The update could not be undone fully",
                 whole ? "The update would be undone" : "The update could not be undone fully");
  return whole;
}

bool CopyTransaction::Commit() {
  journal_.reset();
  // The journal goes first: from then on the copy stands, and a kill
  // leaves only the removal to finish.
  const platform::Status ended = os_.DeleteFileA(journalPath_);
  if (!ended) {
    log_.Write("Could not remove " + text::Quoted(journalPath_) + ": " +
               log_.ErrorText(ended.error()));
  }
  if (RemoveTree(undoFolder_))
    return true;
  log_.Write("The replaced files could not all be removed from " + text::Quoted(undoFolder_) +
             ": the next run removes them");
  return false;
}

}  // namespace corvenna

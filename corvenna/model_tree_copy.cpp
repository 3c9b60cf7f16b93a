#include "corvenna/model_tree_copy.h"

#include <optional>

#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "run/plain_file.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

platform::ErrorOr<platform::UniqueKernelHandle> OpenForTime(platform::Platform& os,
                                                            const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeArchive);
}

bool IsMissingFile(std::uint32_t error) {
  return error == win::kErrorFileNotFound || error == win::kErrorPathNotFound;
}

// File times of a FAT volume go in steps of two seconds.
constexpr std::uint64_t kFileTimeSlack = 2 * 10'000'000ull;

}  // namespace

void AppendSeparator(const text::CodePage& cp, std::string& path) {
  if (!text::mbcs::EndsWithOneOf(cp, path, "\\/"))
    path += '\\';
}

CopyDecision DecideCopy(platform::Platform& os, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log) {
  // Statements for every file: built only where a log is kept, since this
  // runs once per file of the pack.
  const auto say = [&](const std::string& what) {
    if (log.enabled())
      log.Write(text::Quoted(destinationFile) + what);
  };
  // A missing destination, or one locked against reading, is copied over.
  const platform::ErrorOr<platform::UniqueKernelHandle> destination =
      OpenForTime(os, destinationFile);
  if (!destination) {
    if (IsMissingFile(destination.error())) {
      say(" is not installed: copy");
      return CopyDecision::kCopyNew;
    }
    say(" cannot be opened, " + log.ErrorText(destination.error()) + ": copy over it");
    return CopyDecision::kCopyOver;
  }
  // Read by path while the handle still holds the file, so that the lock
  // test above stays what decides; it saves the round trips of a handle query.
  const platform::ErrorOr<platform::FileAttributeData> installed =
      os.GetFileAttributesExA(destinationFile);
  if (!installed) {
    say(": the installed file's time cannot be read, " + log.ErrorText(installed.error()) +
        ": kept");
    return CopyDecision::kKeep;
  }
  const bool older = installed->lastWriteTime <= pack.lastWriteTime;
  // A copy killed in the middle leaves its file cut, with the time of the
  // kill: newer than the pack's, and so kept for ever by the rule above.
  const bool maybeCut =
      !older && cutCopyStarted && installed->lastWriteTime + kFileTimeSlack >= *cutCopyStarted &&
      (installed->size != pack.size || installed->lastWriteTime != pack.lastWriteTime);
  if (log.enabled()) {
    say(" installed " + text::FileTimeText(installed->lastWriteTime) + ", pack " +
        text::FileTimeText(pack.lastWriteTime) +
        (older      ? ": not newer, copy over it"
         : maybeCut ? ": newer, but changed since the copy that was cut short, copy over it"
                    : ": newer, kept"));
  }
  return older || maybeCut ? CopyDecision::kCopyOver : CopyDecision::kKeep;
}

ModelTreeCopy::ModelTreeCopy(platform::Platform& os, std::string sourceFolder,
                             std::string destinationFolder, run::RunLog& log, CopySwitches switches)
    : os_(os),
      log_(log),
      switches_(switches),
      restart_(os, log),
      cp_(os.GetAnsiCodePage()),
      sourceFolder_(std::move(sourceFolder)),
      destinationFolder_(std::move(destinationFolder)) {}

InstallerResult ModelTreeCopy::Run() {
  log_.Write("Copying " + text::Quoted(sourceFolder_) + " into " +
             text::Quoted(destinationFolder_));
  std::string destination = destinationFolder_;
  AppendSeparator(cp_, destination);
  if (RefusesLinkedFolder(destination))
    return lastCopyFailure_;
  CopyMarker marker(os_, log_, destination + kCopyMarkerName);
  if (marker.Take(switches_.lockWaitSeconds) == CopyMarker::Taken::kRefused) {
    lastCopyFailure_ = FileCopyFailed;
    return lastCopyFailure_;
  }
  cutCopyStarted_ = marker.cutCopyStarted();
  CopyTransaction transaction(os_, destination, log_);
  // A transacted run that was killed left its marker too. Whatever the
  // switches of this run, the install folder is first as it was.
  if (cutCopyStarted_ && transaction.UndoLeftOver())
    cutCopyStarted_.reset();
  if (switches_.replaceAtRestart)
    restart_.Begin();
  InstallerResult result = Installed;
  bool finished = true;
  if (switches_.transacted && !transaction.Begin()) {
    result = lastCopyFailure_ = FileCopyFailed;
  } else {
    transaction_ = switches_.transacted ? &transaction : nullptr;
    result = CopyFolder(sourceFolder_, destinationFolder_);
    transaction_ = nullptr;
    if (switches_.transacted)
      finished = FinishTransaction(transaction, result);
  }
  // What the transaction left behind the next run finishes: by the marker
  // it knows to look.
  if (finished)
    marker.Release();
  else
    marker.Keep();
  std::string counts = std::to_string(kept_) + " kept, " + std::to_string(failed_) + " failed";
  if (!restart_.waitingFiles().empty())
    counts += ", " + std::to_string(restart_.waitingFiles().size()) + " waiting for the restart";
  log_.WriteDone("Copy ended: " + std::to_string(copied_) + " copied, " + counts,
                 "Copy planned: " + std::to_string(copied_) + " would be copied, " + counts);
  return result;
}

bool ModelTreeCopy::RefusesLinkedFolder(const std::string& destination) {
  const std::string cause = run::LinkedFolderCause(os_, destination);
  if (cause.empty())
    return false;
  log_.WriteCause("Nothing is copied into " + text::Quoted(destination) + ": " + cause +
                  ", which leads elsewhere");
  lastCopyFailure_ = FileCopyFailed;
  return true;
}

bool ModelTreeCopy::FinishTransaction(CopyTransaction& transaction, InstallerResult result) {
  if (result == Installed)
    return transaction.Commit();
  const std::string cause = log_.cause();
  restart_.WithdrawRegisteredByThisRun();
  const bool undone = transaction.Undo();
  const std::string failed =
      failedFile_.empty() ? "" : " after the failure of " + text::Quoted(failedFile_);
  log_.NoteCause(cause + (undone ? "; the update was undone" + failed
                                 : "; the update could not be undone fully" + failed));
  return undone;
}

platform::Status ModelTreeCopy::CopyOneFile(const std::string& source,
                                            const std::string& destination, CopyDecision decision) {
  if (transaction_ != nullptr) {
    // Moved aside, the installed file keeps its attributes for the undo.
    platform::Status prepared = decision == CopyDecision::kCopyOver
                                    ? transaction_->MoveAside(destination)
                                    : transaction_->BeforeCreateFile(destination);
    if (!prepared && IsMissingFile(prepared.error()))
      prepared = transaction_->BeforeCreateFile(destination);
    if (!prepared)
      return prepared;
    return os_.CopyFileA(source, destination, false);
  }
  // A read-only installed file would refuse the overwrite; a file that is
  // not there has no attribute to clear.
  if (decision == CopyDecision::kCopyOver) {
    const platform::ErrorOr<std::uint32_t> attributes = os_.GetFileAttributesA(destination);
    if (attributes) {
      (void)os_.SetFileAttributesA(destination, *attributes & ~win::kFileAttributeReadonly);
    }
  }
  return os_.CopyFileA(source, destination, false);
}

platform::Status ModelTreeCopy::CopyPackFile(const std::string& source,
                                             const std::string& destination,
                                             CopyDecision decision) {
  platform::Status copied = CopyOneFile(source, destination, decision);
  if (copied) {
    if (switches_.replaceAtRestart)
      restart_.Withdraw(destination);
    return copied;
  }
  const bool inUse = IsInUseError(copied.error());
  if (inUse && switches_.replaceAtRestart) {
    const auto noteTemporary = [this](const std::string& temporary, bool exists) {
      if (transaction_ == nullptr)
        return platform::Success();
      return exists ? transaction_->MoveAside(temporary)
                    : transaction_->BeforeCreateFile(temporary);
    };
    return restart_.Replace(source, destination, noteTemporary);
  }
  log_.WriteCause(
      "Could not copy " + text::Quoted(source) +
      (inUse ? ": " + text::Quoted(destination) + " is in use by another program, " : ": ") +
      log_.ErrorText(copied.error()));
  return copied;
}

void ModelTreeCopy::NoteNotTried(platform::FindHandle search, const std::string& source) {
  // Listed on only where a log is kept: the copy itself is over here.
  if (!log_.enabled())
    return;
  int files = 0;
  int folders = 0;
  std::string firstName;
  for (platform::ErrorOr<platform::FindData> entry = os_.FindNextFileNoBestFit(search); entry;
       entry = os_.FindNextFileNoBestFit(search)) {
    if (platform::IsDotEntry(entry->fileName))
      continue;
    ++((entry->attributes & win::kFileAttributeDirectory) ? folders : files);
    if (firstName.empty())
      firstName = entry->fileName;
  }
  if (files + folders == 0) {
    log_.Write("Nothing after it in " + text::Quoted(source) + " was left untried");
    return;
  }
  log_.Write("Not tried after the failure in " + text::Quoted(source) + ": " +
             std::to_string(files) + (files == 1 ? " file" : " files") + " and " +
             std::to_string(folders) + (folders == 1 ? " folder" : " folders") + ", the first " +
             text::Quoted(source + firstName));
}

InstallerResult ModelTreeCopy::CopyFolder(std::string source, std::string destination) {
  AppendSeparator(cp_, source);
  AppendSeparator(cp_, destination);

  // Listed without best fit: the look-alike of a pack entry's name is the
  // name of another entry, or of none.
  platform::ErrorOr<platform::FindFirstResult> first = os_.FindFirstFileNoBestFit(source + "*.*");
  if (!first && IsMissingFile(first.error())) {
    log_.Write("Nothing to copy in " + text::Quoted(source) + ": " + log_.ErrorText(first.error()));
    return lastCopyFailure_;
  }
  // A folder that is there but cannot be listed (access denied, a name the
  // code page cannot hold) is a folder not copied, not an empty one.
  if (!first) {
    log_.WriteCause("Could not list " + text::Quoted(source) + ": " +
                    log_.ErrorText(first.error()));
    lastCopyFailure_ = FileCopyFailed;
    return lastCopyFailure_;
  }
  platform::ErrorOr<platform::FindData> entry = std::move(first->data);
  for (; entry; entry = os_.FindNextFileNoBestFit(first->search.get())) {
    const std::string& name = entry->fileName;
    if (platform::IsDotEntry(name))
      continue;
    if (!entry->nameHeldExactly) {
      ++failed_;
      log_.WriteCause("The name of " + text::Quoted(source + name) + " " + text::kNotInCodePage +
                      ": not copied");
      lastCopyFailure_ = FileCopyFailed;
      NoteNotTried(first->search.get(), source);
      return lastCopyFailure_;
    }

    if (entry->attributes & win::kFileAttributeDirectory) {
      const std::string target = destination + name;
      const bool there = static_cast<bool>(os_._access(target, 0));
      // A folder that was there may be a link; one made here is not. Its
      // files are not copied, by the rule of a failed copy in it.
      if (there && RefusesLinkedFolder(target))
        continue;
      if (!there) {
        platform::Status made = transaction_ != nullptr ? transaction_->BeforeCreateFolder(target)
                                                        : platform::Success();
        if (made)
          made = os_._mkdir(target);
        if (!made) {
          log_.WriteCause("Could not create the folder " + text::Quoted(target) + ": " +
                          log_.ErrorText(made.error()));
          failedFile_ = target;
          lastCopyFailure_ = FolderCreationFailed;
          NoteNotTried(first->search.get(), source);
          return lastCopyFailure_;
        }
        log_.WriteDone("Created the folder " + text::Quoted(target),
                       "Would create the folder " + text::Quoted(target));
      }
      // A failure below stops only that folder's listing; this one goes on.
      CopyFolder(source + name, target);
      continue;
    }

    // The pack file's time comes from the listing: the pack file itself is
    // opened only by the copy.
    const CopyDecision decision =
        DecideCopy(os_, destination + name, PackFile{entry->lastWriteTime, entry->size},
                   cutCopyStarted_, log_);
    if (decision == CopyDecision::kKeep) {
      ++kept_;
      continue;
    }
    const std::size_t waitingBefore = restart_.waitingFiles().size();
    const platform::Status copied = CopyPackFile(source + name, destination + name, decision);
    if (copied && restart_.waitingFiles().size() != waitingBefore)
      continue;  // it waits for the restart, and says so
    if (!copied) {
      ++failed_;
      failedFile_ = destination + name;
      lastCopyFailure_ = FileCopyFailed;
      NoteNotTried(first->search.get(), source);
      return lastCopyFailure_;
    }
    ++copied_;
    if (log_.enabled())
      log_.WriteDone("Copied " + text::Quoted(source + name),
                     "Would copy " + text::Quoted(source + name));
  }
  // A listing that broke off is a folder not copied, not its end.
  if (entry.error() != win::kErrorNoMoreFiles) {
    log_.WriteCause("The listing of " + text::Quoted(source) +
                    " broke off: " + log_.ErrorText(entry.error()));
    lastCopyFailure_ = FileCopyFailed;
  }
  return lastCopyFailure_;
}

}  // namespace corvenna

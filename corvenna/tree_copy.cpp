#include "corvenna/tree_copy.h"

#include <optional>

#include "platform/file_system_name.h"
#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "run/plain_file.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

// Read for its time, as itself: the link, not what it leads to, where the
// system can; no deletion shared, so that the name stays the file's until
// it is copied over.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
constexpr std::uint32_t kShareReadWrite = win::kFileShareRead | win::kFileShareWrite;

bool IsMissingFile(std::uint32_t error) {
  return error == win::kErrorFileNotFound || error == win::kErrorPathNotFound;
}

// File times of a FAT volume go in steps of two seconds.
constexpr std::uint64_t kFileTimeSlack = 2 * 10'000'000ull;

std::string WithoutSeparator(const text::CodePage& cp, std::string folder) {
  while (folder.size() > 3 && text::mbcs::EndsWithOneOf(cp, folder, "\\/"))
    folder.pop_back();
  return folder;
}

}  // namespace

void AppendSeparator(const text::CodePage& cp, std::string& path) {
  if (!text::mbcs::EndsWithOneOf(cp, path, "\\/"))
    path += '\\';
}

InstalledFile OpenInstalledFile(platform::Platform& os, const std::string& path) {
  InstalledFile installed;
  platform::ErrorOr<platform::UniqueKernelHandle> opened =
      os.CreateFileA(path, win::kGenericRead, kShareReadWrite, win::kOpenExisting, kOpenAsItself);
  if (!opened) {
    installed.openError = opened.error();
    if (IsMissingFile(opened.error()))
      return installed;
    // Locked against reading: still looked at before it is copied over.
    platform::ErrorOr<platform::UniqueKernelHandle> looked =
        os.CreateFileA(path, win::kFileReadAttributes, kShareReadWrite | win::kFileShareDelete,
                       win::kOpenExisting, kOpenAsItself);
    if (looked) {
      installed.handle = std::move(*looked);
      if (platform::ErrorOr<platform::FileAttributeData> data = os.GetFileAttributesExA(path))
        installed.data = *data;
    }
    return installed;
  }
  installed.handle = std::move(*opened);
  installed.readable = true;
  // Read by path while the handle holds the file, so that the lock test
  // above stays what decides; it saves the round trips of a handle query
  // for every file kept. What is copied over is checked by its handle.
  if (platform::ErrorOr<platform::FileAttributeData> data = os.GetFileAttributesExA(path))
    installed.data = *data;
  else
    installed.openError = data.error();
  return installed;
}

CopyDecision DecideCopy(platform::Platform& os, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log) {
  return DecideCopy(OpenInstalledFile(os, destinationFile), destinationFile, pack, cutCopyStarted,
                    log);
}

CopyDecision DecideCopy(const InstalledFile& installed, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log) {
  // Statements for every file: built only where a log is kept, since this
  // runs once per file of the pack.
  const auto say = [&](const std::string& what) {
    if (log.enabled())
      log.Write(text::Quoted(destinationFile) + what);
  };
  // A missing destination, or one locked against reading, is copied over.
  if (!installed.readable) {
    if (IsMissingFile(installed.openError)) {
      say(" is not installed: copy");
      return CopyDecision::kCopyNew;
    }
    say(" cannot be opened, " + log.ErrorText(installed.openError) + ": copy over it");
    return CopyDecision::kCopyOver;
  }
  if (!installed.data) {
    say(": the installed file's time cannot be read, " + log.ErrorText(installed.openError) +
        ": kept");
    return CopyDecision::kKeep;
  }
  // Opened as itself, a folder opens too: it is in the pack file's way.
  if ((installed.data->attributes & win::kFileAttributeDirectory) != 0) {
    say(" is a folder: copy over it");
    return CopyDecision::kCopyOver;
  }
  const std::uint64_t installedTime = installed.data->lastWriteTime;
  const std::uint64_t installedSize = installed.data->size;
  const bool older = installedTime <= pack.lastWriteTime;
  // A copy killed in the middle leaves its file cut, with the time of the
  // kill: newer than the pack's, and so kept for ever by the rule above.
  const bool maybeCut = !older && cutCopyStarted &&
                        installedTime + kFileTimeSlack >= *cutCopyStarted &&
                        (installedSize != pack.size || installedTime != pack.lastWriteTime);
  if (log.enabled()) {
    say(" installed " + text::FileTimeText(installedTime) + ", pack " +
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
  // Held for the whole run, so that nobody can swap it for another folder.
  HeldFolder root = HeldFolder::Hold(os_, destination, std::nullopt);
  if (!root.held() && !root.missing()) {
    log_.WriteCause("Nothing is copied into " + text::Quoted(destination) + ": " + root.cause());
    lastCopyFailure_ = FileCopyFailed;
    return lastCopyFailure_;
  }
  // A folder that is not there has no final path: what appears under its
  // name is held to the name itself.
  const std::string rootFinal = root.held() ? root.finalPath() : WithoutSeparator(cp_, destination);
  CopyMarker marker(os_, log_, destination + kCopyMarkerName);
  const CopyMarker::Taken taken = marker.Take(switches_.lockWaitSeconds);
  if (taken == CopyMarker::Taken::kRefused) {
    lastCopyFailure_ = FileCopyFailed;
    return lastCopyFailure_;
  }
  if (taken == CopyMarker::Taken::kBusy)
    return AnotherInstallInProgress;
  cutCopyStarted_ = marker.cutCopyStarted();
  CopyTransaction transaction(os_, destination, rootFinal, log_);
  // A transacted run that was killed left its marker too. Whatever the
  // switches of this run, the install folder is first as it was.
  if (cutCopyStarted_) {
    const CopyTransaction::LeftOver leftOver = transaction.UndoLeftOver();
    if (leftOver == CopyTransaction::LeftOver::kRefused) {
      marker.Release();
      lastCopyFailure_ = FileCopyFailed;
      return lastCopyFailure_;
    }
    if (leftOver == CopyTransaction::LeftOver::kUndone)
      cutCopyStarted_.reset();
  }
  if (switches_.replaceAtRestart)
    restart_.Begin();
  InstallerResult result = Installed;
  bool finished = true;
  if (switches_.transacted && !transaction.Begin()) {
    result = lastCopyFailure_ = FileCopyFailed;
  } else {
    transaction_ = switches_.transacted ? &transaction : nullptr;
    result = CopyFolder(sourceFolder_, destinationFolder_, rootFinal);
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
                                            const std::string& destination, CopyDecision decision,
                                            const InstalledFile& installed,
                                            std::uint32_t packAttributes,
                                            const std::string& expectedFinal) {
  if (transaction_ != nullptr) {
    // Moved aside, the installed file keeps its attributes for the undo.
    platform::Status prepared = decision == CopyDecision::kCopyOver
                                    ? transaction_->MoveAside(destination, expectedFinal)
                                    : transaction_->BeforeCreateFile(destination);
    if (!prepared && IsMissingFile(prepared.error()))
      prepared = transaction_->BeforeCreateFile(destination);
    if (!prepared)
      return prepared;
    return os_.CopyFileA(source, destination, true);
  }
  if (decision == CopyDecision::kCopyNew)
    return os_.CopyFileA(source, destination, true);
  // A read-only or hidden installed file would refuse the overwrite on
  // Windows. The copy keeps the attributes it finds where it writes over a
  // file (under Wine), so the pack's are given back after it.
  constexpr std::uint32_t kRefusing = win::kFileAttributeReadonly | win::kFileAttributeHidden;
  const std::uint32_t before = installed.data ? installed.data->attributes : packAttributes;
  if (installed.data)
    (void)os_.SetFileAttributesA(destination, before & ~kRefusing);
  const platform::Status copied = os_.CopyFileA(source, destination, false);
  if (copied && (before & ~kRefusing) != packAttributes) {
    const platform::ErrorOr<std::uint32_t> after = os_.GetFileAttributesA(destination);
    if (after && (*after & ~win::kFileAttributeDirectory) != packAttributes)
      (void)os_.SetFileAttributesA(destination, packAttributes);
  }
  return copied;
}

platform::Status ModelTreeCopy::CopyPackFile(const std::string& source,
                                             const std::string& destination, CopyDecision decision,
                                             const InstalledFile& installed,
                                             std::uint32_t packAttributes,
                                             const std::string& expectedFinal) {
  platform::Status copied =
      CopyOneFile(source, destination, decision, installed, packAttributes, expectedFinal);
  if (copied) {
    if (switches_.replaceAtRestart)
      restart_.Withdraw(destination);
    return copied;
  }
  const bool inUse = IsInUseError(copied.error());
  if (inUse && switches_.replaceAtRestart) {
    const auto noteTemporary = [this](const std::string& temporary, const std::string& final,
                                      bool exists) {
      if (transaction_ == nullptr)
        return platform::Success();
      return exists ? transaction_->MoveAside(temporary, final)
                    : transaction_->BeforeCreateFile(temporary);
    };
    return restart_.Replace(source, destination, expectedFinal, noteTemporary);
  }
  log_.WriteCause(
      "Could not copy " + text::Quoted(source) +
      (inUse ? ": " + text::Quoted(destination) + " is in use by another program, " : ": ") +
      log_.ErrorText(copied.error()));
  return copied;
}

bool ModelTreeCopy::LandedWhereItShould(const std::string& source, const std::string& destination,
                                        const std::string& expectedFinal) {
  platform::ErrorOr<platform::UniqueKernelHandle> written = os_.CreateFileA(
      destination, 0, kShareReadWrite | win::kFileShareDelete, win::kOpenExisting, kOpenAsItself);
  const std::string cause =
      written ? NotPlainFileAt(os_, written->get(), expectedFinal)
              : "it cannot be opened (error " + std::to_string(written.error()) + ")";
  if (cause.empty())
    return true;
  log_.WriteCause("The copy of " + text::Quoted(source) + " did not land in " +
                  text::Quoted(destination) + ": " + cause +
                  "; a folder on the way was changed while the copy ran");
  return false;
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

platform::ErrorOr<platform::FindFirstResult> ModelTreeCopy::ListPackFolder(
    const std::string& source) {
  // Listed without best fit: the look-alike of a pack entry's name is the
  // name of another entry, or of none.
  platform::ErrorOr<platform::FindFirstResult> first = os_.FindFirstFileNoBestFit(source + "*.*");
  if (first)
    return first;
  // Only SRC may be missing; a folder its listing showed is there, so a
  // listing of it that fails (access denied, a name the code page cannot
  // hold, a name Windows changes) is a folder not copied, not an empty one.
  std::string root = sourceFolder_;
  AppendSeparator(cp_, root);
  if (IsMissingFile(first.error()) && source == root) {
    log_.Write("Nothing to copy in " + text::Quoted(source) + ": " + log_.ErrorText(first.error()));
    return first;
  }
  log_.WriteCause("Could not list " + text::Quoted(source) + ": " + log_.ErrorText(first.error()));
  lastCopyFailure_ = FileCopyFailed;
  return first;
}

bool ModelTreeCopy::CopiesUnderItsName(const std::string& source, const platform::FindData& entry) {
  const std::string& name = entry.fileName;
  std::string why;
  if (!entry.nameHeldExactly)
    why = text::kNotInCodePage;
  else if (platform::FileSystemPath(cp_, name) != name)
    why = "ends in a dot or a blank, which Windows drops from a name";
  if (why.empty())
    return true;
  ++failed_;
  log_.WriteCause("The name of " + text::Quoted(source + name) + " " + why + ": not copied");
  lastCopyFailure_ = FileCopyFailed;
  return false;
}

bool ModelTreeCopy::CopySubFolder(const std::string& source, const std::string& target,
                                  const std::string& expectedFinal) {
  HeldFolder held = HeldFolder::Hold(os_, target, expectedFinal);
  if (held.missing()) {
    if (!MakeFolder(target))
      return false;
    held = HeldFolder::Hold(os_, target, expectedFinal);
  }
  // A file in the folder's place holds nothing: what is copied into it
  // fails on its own, as it always did.
  if (held.isFile()) {
    CopyFolder(source, target, expectedFinal);
    return true;
  }
  // A folder that was there may be a link, or one made here may have been
  // swapped for one. Its files are not copied, by the rule of a failed
  // copy in it.
  if (!held.held()) {
    log_.WriteCause("Nothing is copied into " + text::Quoted(target) + ": " + held.cause());
    lastCopyFailure_ = FileCopyFailed;
    return true;
  }
  // A failure below stops only that folder's listing; this one goes on.
  CopyFolder(source, target, held.finalPath());
  return true;
}

bool ModelTreeCopy::MakeFolder(const std::string& target) {
  platform::Status made =
      transaction_ != nullptr ? transaction_->BeforeCreateFolder(target) : platform::Success();
  if (made)
    made = os_._mkdir(target);
  if (!made) {
    log_.WriteCause("Could not create the folder " + text::Quoted(target) + ": " +
                    log_.ErrorText(made.error()));
    failedFile_ = target;
    lastCopyFailure_ = FolderCreationFailed;
    return false;
  }
  log_.WriteDone("Created the folder " + text::Quoted(target),
                 "Would create the folder " + text::Quoted(target));
  return true;
}

bool ModelTreeCopy::CopyFileEntry(const std::string& source, const std::string& destination,
                                  const platform::FindData& entry,
                                  const std::string& expectedFinal) {
  // The pack file's time comes from the listing: the pack file itself is
  // opened only by the copy.
  InstalledFile installed = OpenInstalledFile(os_, destination);
  const CopyDecision decision = DecideCopy(
      installed, destination, PackFile{entry.lastWriteTime, entry.size}, cutCopyStarted_, log_);
  if (decision == CopyDecision::kKeep) {
    ++kept_;
    return true;
  }
  // A link, or a folder, where the installed file should be is never
  // written through.
  if (installed.handle) {
    const std::string cause = NotPlainFileAt(os_, installed.handle.get(), expectedFinal);
    if (!cause.empty()) {
      log_.WriteCause("Could not copy " + text::Quoted(source) + ": " + text::Quoted(destination) +
                      " is not a plain file: " + cause + "; nothing is written through it");
      return FailedFile(destination);
    }
  }
  // The move aside opens it again, sharing its deletion.
  if (transaction_ != nullptr)
    installed.handle.reset();
  const std::size_t waitingBefore = restart_.waitingFiles().size();
  const platform::Status copied =
      CopyPackFile(source, destination, decision, installed, entry.attributes, expectedFinal);
  installed.handle.reset();
  if (copied && restart_.waitingFiles().size() != waitingBefore)
    return true;  // it waits for the restart, and says so
  if (!copied || !LandedWhereItShould(source, destination, expectedFinal))
    return FailedFile(destination);
  ++copied_;
  if (log_.enabled())
    log_.WriteDone("Copied " + text::Quoted(source), "Would copy " + text::Quoted(source));
  return true;
}

bool ModelTreeCopy::FailedFile(const std::string& destination) {
  ++failed_;
  failedFile_ = destination;
  lastCopyFailure_ = FileCopyFailed;
  return false;
}

InstallerResult ModelTreeCopy::CopyFolder(std::string source, std::string destination,
                                          const std::string& intoFinal) {
  AppendSeparator(cp_, source);
  AppendSeparator(cp_, destination);
  platform::ErrorOr<platform::FindFirstResult> first = ListPackFolder(source);
  if (!first)
    return lastCopyFailure_;
  platform::ErrorOr<platform::FindData> entry = std::move(first->data);
  for (; entry; entry = os_.FindNextFileNoBestFit(first->search.get())) {
    const std::string& name = entry->fileName;
    if (platform::IsDotEntry(name))
      continue;
    const bool copied =
        CopiesUnderItsName(source, *entry) &&
        ((entry->attributes & win::kFileAttributeDirectory) != 0
             ? CopySubFolder(source + name, destination + name, Below(intoFinal, name))
             : CopyFileEntry(source + name, destination + name, *entry, Below(intoFinal, name)));
    if (!copied) {
      NoteNotTried(first->search.get(), source);
      return lastCopyFailure_;
    }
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

// Mirrors the pack's "SRC" tree into the host's install folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvenna/copy_marker.h"
#include "corvenna/copy_transaction.h"
#include "corvenna/held_folder.h"
#include "corvenna/installer_result.h"
#include "corvenna/restart_replacement.h"
#include "platform/platform.h"
#include "run/run_log.h"
#include "run/run_switches.h"

namespace corvenna {

// Appends one backslash unless the last character is "\" or "/".
void AppendSeparator(const text::CodePage& cp, std::string& path);

// What to do with one pack file, given the installed file.
enum class CopyDecision {
  kKeep,      // the installed file is newer, or its time cannot be read
  kCopyNew,   // no installed file
  kCopyOver,  // the installed file is older, as old, or cannot be opened
};

// A pack file as its folder listing gives it.
struct PackFile {
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
};

// The installed file as the decision saw it. It stays open, reading and
// sharing no deletion, until it is copied over, so that nobody can put
// another file or a link in its place meanwhile.
struct InstalledFile {
  // None where it is missing. Where it cannot be opened for reading (locked
  // against it), a handle that reads only its attributes, for the check.
  platform::UniqueKernelHandle handle;
  bool readable = false;
  std::optional<platform::FileAttributeData> data;  // read by path while the handle holds it
  std::uint32_t openError = 0;                      // of the open for reading
};

// Opens the installed file as itself (the link, not what it leads to,
// where the system can).
InstalledFile OpenInstalledFile(platform::Platform& os, const std::string& path);

// Copy unless the installed file is newer than the pack file. After a copy
// that was cut short (`cutCopyStarted`, when it began), an installed file
// changed since then that differs from the pack file in size or time is
// copied over all the same: it may be the file cut in the middle.
CopyDecision DecideCopy(platform::Platform& os, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log = run::NoRunLog());
CopyDecision DecideCopy(const InstalledFile& installed, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log);

// What the run's switches ask of the copy.
struct CopySwitches {
  bool replaceAtRestart = false;  // /replaceatrestart
  bool transacted = false;        // /transacted
  // /lockwait: how long another run's marker is waited for.
  std::uint32_t lockWaitSeconds = run::kDefaultLockWaitSeconds;
};

class ModelTreeCopy {
 public:
  ModelTreeCopy(platform::Platform& os, std::string sourceFolder, std::string destinationFolder,
                run::RunLog& log = run::NoRunLog(), CopySwitches switches = {});

  // Installed, FolderCreationFailed or FileCopyFailed.
  InstallerResult Run();

  // The installed files that the pack's files replace at the restart.
  const std::vector<std::string>& waitingFiles() const { return restart_.waitingFiles(); }

 private:
  // One folder of the pack into the held folder whose final path is
  // `intoFinal`.
  InstallerResult CopyFolder(std::string source, std::string destination,
                             const std::string& intoFinal);
  // The listing of a pack folder; fails where it cannot be listed, which
  // is a copy failure but for a missing SRC.
  platform::ErrorOr<platform::FindFirstResult> ListPackFolder(const std::string& source);
  // Whether the entry's name can be copied as it is; the cause is written
  // where it cannot.
  bool CopiesUnderItsName(const std::string& source, const platform::FindData& entry);
  // A folder of the pack: made where it is missing, held while its files
  // are copied. False where the listing it lies in must stop.
  bool CopySubFolder(const std::string& source, const std::string& target,
                     const std::string& expectedFinal);
  // Creates a folder of the pack; the cause is written where it fails.
  bool MakeFolder(const std::string& target);
  // Counts the failed file; false.
  bool FailedFile(const std::string& destination);
  // A file of the pack; false where it failed.
  bool CopyFileEntry(const std::string& source, const std::string& destination,
                     const platform::FindData& entry, const std::string& expectedFinal);
  // Whether the folder may be written into: no link or junction, which
  // would send the pack's files elsewhere.
  bool RefusesLinkedFolder(const std::string& destination);
  platform::Status CopyOneFile(const std::string& source, const std::string& destination,
                               CopyDecision decision, const InstalledFile& installed,
                               std::uint32_t packAttributes, const std::string& expectedFinal);
  // The copy with what the switches add to it; the cause is written where
  // it fails.
  platform::Status CopyPackFile(const std::string& source, const std::string& destination,
                                CopyDecision decision, const InstalledFile& installed,
                                std::uint32_t packAttributes, const std::string& expectedFinal);
  // Whether the file written lies where it should; the cause is written
  // where it does not.
  bool LandedWhereItShould(const std::string& source, const std::string& destination,
                           const std::string& expectedFinal);
  // Commits or undoes a transacted copy; false where something of it is
  // left for the next run.
  bool FinishTransaction(CopyTransaction& transaction, InstallerResult result);
  // For the log: what the rest of a listing that stopped at a failure holds.
  void NoteNotTried(platform::FindHandle search, const std::string& source);

  platform::Platform& os_;
  run::RunLog& log_;
  CopySwitches switches_;
  RestartReplacement restart_;
  // Set for the walk of a transacted run.
  CopyTransaction* transaction_ = nullptr;
  std::string failedFile_;  // the latest file that failed, for the undo's cause
  // For the log's closing count.
  int copied_ = 0;
  int kept_ = 0;
  int failed_ = 0;
  text::CodePage cp_;
  std::string sourceFolder_;
  std::string destinationFolder_;
  std::optional<std::uint64_t> cutCopyStarted_;
  // One value for the whole walk, never reset: the latest failure wins.
  InstallerResult lastCopyFailure_ = Installed;
};

}  // namespace corvenna

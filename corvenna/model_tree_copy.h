// Mirrors the pack's "SRC" tree into the host's install folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvenna/copy_marker.h"
#include "corvenna/copy_transaction.h"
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

// Copy unless the installed file is newer than the pack file. After a copy
// that was cut short (`cutCopyStarted`, when it began), an installed file
// changed since then that differs from the pack file in size or time is
// copied over all the same: it may be the file cut in the middle.
CopyDecision DecideCopy(platform::Platform& os, const std::string& destinationFile,
                        const PackFile& pack, std::optional<std::uint64_t> cutCopyStarted,
                        run::RunLog& log = run::NoRunLog());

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
  InstallerResult CopyFolder(std::string source, std::string destination);
  // Whether the folder may be written into: no link or junction, which
  // would send the pack's files elsewhere.
  bool RefusesLinkedFolder(const std::string& destination);
  platform::Status CopyOneFile(const std::string& source, const std::string& destination,
                               CopyDecision decision);
  // The copy with what the switches add to it; the cause is written where
  // it fails.
  platform::Status CopyPackFile(const std::string& source, const std::string& destination,
                                CopyDecision decision);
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

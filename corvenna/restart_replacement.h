// /replaceatrestart: a pack file whose installed copy is in use is copied
// beside it under a temporary name, and that name is registered to replace
// the installed file at the next start of the system.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/pending_renames.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

// The name the pack file waits under, beside the installed file.
std::string RestartCopyName(const std::string& installedFile);

// Whether a copy that failed with this error failed on a file in use.
bool IsInUseError(std::uint32_t error);

class RestartReplacement {
 public:
  RestartReplacement(platform::Platform& os, run::RunLog& log);

  // Reads the moves already waiting, once for the run.
  void Begin();

  // Before a temporary copy is written: what the caller must note to undo
  // it (`final`: where the temporary must lead). Nothing when the name is
  // free.
  using BeforeWrite = std::function<platform::Status(const std::string& temporary,
                                                     const std::string& final, bool exists)>;

  // Copies `source` beside `installed` (whose final path is
  // `installedFinal`) and registers the move, once per file whatever the
  // number of runs. The error says why it could not.
  platform::Status Replace(const std::string& source, const std::string& installed,
                           const std::string& installedFinal, const BeforeWrite& beforeWrite);

  // The installed file was replaced at once: a move still waiting for it
  // would put the older copy back at the restart.
  void Withdraw(const std::string& installed);

  // Withdraws the moves this run registered (an update undone).
  void WithdrawRegisteredByThisRun();

  const std::vector<std::string>& waitingFiles() const { return waiting_; }

 private:
  bool IsWaiting(const std::string& installed) const;
  // Writes the list without the pairs for these installed files.
  void RemoveFromList(const std::set<std::string>& installedKeys);
  std::string Key(const std::string& path) const;

  platform::Platform& os_;
  run::RunLog& log_;
  text::CodePage cp_;
  // The installed files with a move waiting for them, by key.
  std::set<std::string> waitingBefore_;
  std::set<std::string> registeredNow_;
  std::vector<std::string> waiting_;  // as named, for the log and the result
};

}  // namespace corvenna

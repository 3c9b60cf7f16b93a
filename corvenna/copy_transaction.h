// /transacted: a copy that fails leaves the install folder as it was.
//
// Every installed file the copy replaces is first moved aside (a rename on
// the same volume) into the hidden folder "Corvenna.undo" of the install
// folder, below "files\" at the same relative place. Every file and folder
// the copy creates is noted in "Corvenna.undo\created" before it is made.
// Undoing deletes what was created and moves back what was moved aside; a
// run that finds the folder, left by a transacted run that was killed,
// undoes that run first. The install folder is open to others: the undo
// folder is held while the run uses it, and what it holds is read back
// only by checks (undo_record.h).
#pragma once

#include <map>
#include <string>

#include "corvenna/held_folder.h"
#include "corvenna/undo_record.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

inline constexpr char kUndoFolderName[] = "Corvenna.undo";

class CopyTransaction {
 public:
  // `installFolder` ends with a backslash; `installFinal` is its final path.
  CopyTransaction(platform::Platform& os, std::string installFolder, std::string installFinal,
                  run::RunLog& log);

  enum class LeftOver {
    kNone,     // no undo folder
    kUndone,   // a killed transacted run's, undone (as far as it could be)
    kRefused,  // not ours (a link, or what no run of ours writes): left as
               // it is, the cause written
  };
  LeftOver UndoLeftOver();

  platform::Status Begin();
  // Both note the path before it is made.
  platform::Status BeforeCreateFolder(const std::string& folder);
  platform::Status BeforeCreateFile(const std::string& file);
  // Moves the installed file out of the way of its replacement, once it is
  // known to be a plain file whose final path is `expectedFinal`.
  platform::Status MoveAside(const std::string& file, const std::string& expectedFinal);

  // Puts everything back; false where something could not be.
  bool Undo();
  // Removes what was moved aside; false where some of it stays.
  bool Commit();

 private:
  std::string Relative(const std::string& path) const;
  platform::Status Note(char kind, const std::string& path);
  // Makes and holds the folders of "files\" down to `relativeFolder`.
  platform::Status MakeAsideFolders(const std::string& relativeFolder);
  platform::Status HoldAsideFolder(const std::string& relative);
  // The record read back and checked; false (the cause written) where it
  // is not acted on.
  bool ReadRecord(UndoRecord& record);
  // Why a file moved aside could not go back where it came from (its
  // folder is now a link); empty where each can.
  std::string HomeCause(const UndoRecord& record);
  bool PutBack(const UndoRecord& record);
  bool DeleteCreated(const UndoRecord& record);
  bool MoveBack(const UndoRecord& record);
  bool MoveBackOne(const std::string& relative);
  bool RemoveTree(const std::string& folder, const std::string& folderFinal);
  void ReleaseHolds();

  platform::Platform& os_;
  run::RunLog& log_;
  text::CodePage cp_;
  std::string installFolder_;
  std::string installFinal_;
  std::string undoFolder_;   // with its backslash
  std::string asideFolder_;  // "files\", with its backslash
  std::string journalPath_;
  std::string undoFinal_;
  platform::UniqueKernelHandle journal_;
  HeldFolder undoHeld_;
  // The folders of "files\" made and held by this run, by relative path
  // ("" for "files\" itself).
  std::map<std::string, HeldFolder> asideHeld_;
  int movedAside_ = 0;
  int created_ = 0;
};

}  // namespace corvenna

// /transacted: a copy that fails leaves the install folder as it was.
//
// Every installed file the copy replaces is first moved aside (a rename on
// the same volume) into the hidden folder "Corvenna.undo" of the install
// folder, below "files\" at the same relative place. Every file and folder
// the copy creates is noted in "Corvenna.undo\created" before it is made.
// Undoing deletes what was created and moves back what was moved aside; a
// run that finds the folder, left by a transacted run that was killed,
// undoes that run first.
#pragma once

#include <set>
#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

inline constexpr char kUndoFolderName[] = "Corvenna.undo";

class CopyTransaction {
 public:
  // `installFolder` ends with a backslash.
  CopyTransaction(platform::Platform& os, std::string installFolder, run::RunLog& log);

  // Undoes what a killed transacted run left; true when there was one.
  bool UndoLeftOver();

  platform::Status Begin();
  // Both note the path before it is made.
  platform::Status BeforeCreateFolder(const std::string& folder);
  platform::Status BeforeCreateFile(const std::string& file);
  // Moves the installed file out of the way of its replacement.
  platform::Status MoveAside(const std::string& file);

  // Puts everything back; false where something could not be.
  bool Undo();
  // Removes what was moved aside; false where some of it stays.
  bool Commit();

 private:
  std::string Relative(const std::string& path) const;
  platform::Status Note(char kind, const std::string& path);
  platform::Status MakeAsideFolders(const std::string& relativeFolder);
  bool PutBack();
  bool DeleteCreated();
  bool MoveBack(const std::string& asideFolder, const std::string& installFolder);
  bool RemoveTree(const std::string& folder);
  bool ClearReadOnly(const std::string& path);

  platform::Platform& os_;
  run::RunLog& log_;
  text::CodePage cp_;
  std::string installFolder_;
  std::string undoFolder_;   // with its backslash
  std::string asideFolder_;  // "files\", with its backslash
  std::string journalPath_;
  platform::UniqueKernelHandle journal_;
  std::set<std::string> asideFoldersMade_;
  int movedAside_ = 0;
  int created_ = 0;
};

}  // namespace corvenna

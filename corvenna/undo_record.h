// What a transacted run keeps in "Corvenna.undo" to undo its copy, read
// back by checks: the folder lies in the install folder, which others may
// write, so nothing of it is acted on before all of it is known to be what
// a run of ours wrote.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace corvenna {

inline constexpr char kAsideFolderName[] = "files";
inline constexpr char kJournalName[] = "created";
inline constexpr char kFileLine = 'F';
inline constexpr char kFolderLine = 'D';

struct CreatedEntry {
  char kind;             // kFileLine or kFolderLine
  std::string relative;  // below the install folder
};

// Whether a path below the install folder is one a run of ours notes: no
// drive or root, no "." or ".." name, no stream, no character no name
// holds, nothing the file system's rule for names changes (a dot or a
// blank at the end of a name).
bool IsOurRelativePath(const text::CodePage& cp, const std::string& relative);

struct JournalRead {
  std::vector<CreatedEntry> created;
  std::string cause;  // a line no run of ours writes: why
};
// The journal's lines. A last line the kill cut (no line end) is of a path
// never made.
JournalRead ParseJournal(const text::CodePage& cp, const std::string& text);

struct UndoRecord {
  bool hasJournal = false;
  std::vector<CreatedEntry> created;  // in the order they were made
  // Below "files\" as below the install folder, parents before what they hold.
  std::vector<std::string> asideFolders;
  std::vector<std::string> asideFiles;
};
struct UndoRecordRead {
  UndoRecord record;
  std::string cause;  // why it is not acted on; empty where it may be
};

// Reads the journal and lists "files\" of the undo folder (`undoFolder`,
// with its backslash, whose final path is `undoFinal`): the journal a plain
// file, every folder and file below "files\" no link and named exactly.
UndoRecordRead ReadUndoRecord(platform::Platform& os, const std::string& undoFolder,
                              const std::string& undoFinal);

}  // namespace corvenna

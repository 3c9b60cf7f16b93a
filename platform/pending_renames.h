// The system's list of moves made at the next start of Windows:
// PendingFileRenameOperations, a REG_MULTI_SZ of pairs (from, to) that
// MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT appends to. Paths are NT paths
// ("\??\C:\..."); a "to" that begins with "!" may replace a file there, an
// empty "to" deletes "from".
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr char kPendingRenamesValue[] = "PendingFileRenameOperations";

// One pair, with Win32 paths.
struct PendingRename {
  std::string from;
  std::string to;  // empty: delete `from`
  bool replaceExisting = false;
};

// The pairs of the value's bytes; a last "from" without its "to" is dropped.
std::vector<PendingRename> ParsePendingRenames(const std::string& multiSz);

// The value's bytes for these pairs, as MoveFileEx writes them.
std::string PendingRenamesBytes(const std::vector<PendingRename>& renames);

}  // namespace platform

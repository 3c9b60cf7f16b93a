// Names where the programs write that someone else may have planted first:
// a lock, a copy marker, a temporary file, the folders written into.
//
// Both programs run with rights their users lack, so nothing is deleted or
// written through a name before it is known to be a plain file of one link.
// The test is made on an open handle, since a link that the system follows
// shows nothing of itself in the name's attributes (Wine shows a linked file
// as a plain one, and deletes a link's target for DeleteFileA of the link).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "run/run_log.h"

namespace run {

// For comparing two paths as the file system does: ASCII letters folded
// (never a trail byte), "/" read as "\", runs of separators as one, no
// "\\?\" in front and no separator at the end.
std::string ComparablePath(const text::CodePage& cp, std::string_view path);

// Why what the handle has open is not a plain file of one link under
// `path`: a folder, a reparse point (a Windows link or junction opened as
// itself), a link the open followed (its final path is another), or one of
// several hard links. Empty for a plain file.
std::string NotPlainFileCause(platform::Platform& os, platform::KernelHandle file,
                              const std::string& path);

// Why the folder cannot be written into: it is a link or a junction (it
// shows FILE_ATTRIBUTE_REPARSE_POINT, as a linked folder does under Wine
// too). Empty for a plain folder, and where its attributes cannot be read:
// writing into it then fails on its own.
std::string LinkedFolderCause(platform::Platform& os, const std::string& folder);

// Whether two final paths (GetFinalPathNameByHandleA's) name the same place,
// as the file system compares names: letter case aside, "\\?\" aside.
bool IsSameFinalPath(const text::CodePage& cp, const std::string& a, const std::string& b);

// A folder held open so that it cannot be renamed or deleted while a run
// writes into it (no delete sharing), with the final path it had when it
// was opened: where each file written into it must be found. A Unix
// rename from outside Wine is not stopped by it; the final path of each
// file written tells that.
struct HeldFolder {
  platform::UniqueKernelHandle handle;  // empty where it could not be held
  std::string finalPath;
  bool linked = false;  // it is a link or a junction: `cause` says which
  std::string cause;    // why it could not be held
};
HeldFolder HoldFolder(platform::Platform& os, const std::string& folder);

// Why the file the handle has open is not `name` in the held folder: the
// final path where it landed instead. Empty where it lies there.
std::string LandedElsewhereCause(platform::Platform& os, platform::KernelHandle file,
                                 const HeldFolder& folder, const std::string& name);

// A name looked at before it is removed.
enum class Removal {
  kRemoved,   // a plain file of one link, removed (its read-only mark cleared)
  kMissing,   // nothing of that name
  kNotPlain,  // a folder or a link: left alone
  kFailed,    // could not be opened or removed
};
struct RemovalResult {
  Removal removal;
  std::string cause;  // kNotPlain and kFailed: why
};
RemovalResult RemovePlainFile(platform::Platform& os, const std::string& path);

// Removes what the handle holds, once it is known to be a plain file: its
// read-only mark cleared, deleted when the handle closes (also when the
// program is killed). The handle needs DELETE access.
platform::Status DeleteWhenClosed(platform::Platform& os, platform::KernelHandle file,
                                  const std::string& path);

// A file that only one run at a time holds open, without sharing: a lock or
// a copy marker.
struct HeldFile {
  enum class Outcome {
    kHeld,         // `handle` holds it
    kNotPlain,     // the name is taken by a folder or a link: `cause`
    kTimedOut,     // another run held it for all of the wait: `cause`
    kUnavailable,  // it cannot be made or opened: `error`
  };
  Outcome outcome = Outcome::kUnavailable;
  platform::UniqueKernelHandle handle;
  bool madeNew = false;  // made by this run, not left by an earlier one
  std::string cause;
  std::uint32_t error = 0;
};

// Makes the file new (hidden, held without sharing), or opens one an earlier
// run left where it is a plain file; waits while another run holds it, at
// most `waitSeconds`. The wait is logged once when it begins and once when
// it ends.
HeldFile HoldPlainFile(platform::Platform& os, const std::string& path, std::uint32_t waitSeconds,
                       RunLog& log);

}  // namespace run

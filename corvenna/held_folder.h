// The places of the install folder that the copy writes into, which others
// may write too: each folder is held open while the copy writes into it,
// and every file is checked by where its handle leads before it is changed
// and after it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace corvenna {

// The path of what the handle has open, as the system names it, without
// the "\\?\" in front.
platform::ErrorOr<std::string> FinalPathOf(platform::Platform& os, platform::KernelHandle handle);

// `folderFinal` and a path below it, as a final path joins them.
std::string Below(const std::string& folderFinal, const std::string& relative);

// Why what the handle has open is not a plain file of one link whose final
// path is `expectedFinal`: a folder, a reparse point, a link the open
// followed or a folder on the way that leads elsewhere (its final path is
// another), one of several hard links. Empty for a plain file there.
std::string NotPlainFileAt(platform::Platform& os, platform::KernelHandle file,
                           const std::string& expectedFinal);

// A folder opened as itself, reading and sharing no deletion, so that no
// other program can rename or delete it while it is held, and known to be
// a folder that lies where its name says.
class HeldFolder {
 public:
  HeldFolder() = default;
  // With `expectedFinal` the folder's final path must be that one (its
  // held parent's, joined with its name): a folder on the way that another
  // program turned into a link shows there. Without it, only a folder that
  // is a link or a junction itself is refused.
  static HeldFolder Hold(platform::Platform& os, const std::string& folder,
                         const std::optional<std::string>& expectedFinal);

  bool held() const { return static_cast<bool>(handle_); }
  // Not there (the open's error is one of "not found").
  bool missing() const;
  // Not held as it is a file (or what Wine shows of a link to one).
  bool isFile() const { return isFile_; }
  // Why it is not held; empty where it is.
  const std::string& cause() const { return cause_; }
  // Its final path while held; what lies below it is compared with it.
  const std::string& finalPath() const { return finalPath_; }
  void Release() { handle_.reset(); }

 private:
  platform::UniqueKernelHandle handle_;
  std::string finalPath_;
  std::string cause_;
  std::uint32_t error_ = 0;
  bool isFile_ = false;
};

}  // namespace corvenna

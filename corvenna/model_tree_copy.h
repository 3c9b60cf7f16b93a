// Mirrors the pack's "SRC" tree into the host's install folder.
#pragma once

#include <string>

#include "common/platform.h"
#include "corvenna/installer_result.h"

namespace corvenna {

// Appends one backslash unless the last character is "\" or "/".
void AppendSeparator(const common::CodePage& cp, std::string& path);

// Copy unless the installed file is newer than the pack's.
bool ShouldCopyFile(common::Platform& os, const std::string& destinationFile,
                    const std::string& sourceFile);

class ModelTreeCopy {
 public:
  ModelTreeCopy(common::Platform& os, std::string sourceFolder, std::string destinationFolder);

  // Installed, FolderCreationFailed or FileCopyFailed.
  InstallerResult Run();

 private:
  InstallerResult CopyFolder(std::string source, std::string destination);
  bool CopyOneFile(const std::string& source, const std::string& destination);

  common::Platform& os_;
  common::CodePage cp_;
  std::string sourceFolder_;
  std::string destinationFolder_;
  // One value for the whole walk, never reset: the latest failure wins.
  InstallerResult lastCopyFailure_ = Installed;
};

}  // namespace corvenna

#include "corvenna/model_tree_copy.h"

#include <optional>

#include "common/find_data.h"
#include "common/mbcs_text.h"
#include "common/win_constants.h"

namespace corvenna {
namespace {

std::optional<std::uint64_t> LastWriteTime(common::Platform& os,
                                           const common::UniqueKernelHandle& file) {
  if (!file)
    return std::nullopt;
  return os.GetFileTime(file.get());
}

common::UniqueKernelHandle OpenForTime(common::Platform& os, const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeArchive);
}

}  // namespace

void AppendSeparator(const common::CodePage& cp, std::string& path) {
  if (!common::mbcs::EndsWithOneOf(cp, path, "\\/"))
    path += '\\';
}

bool ShouldCopyFile(common::Platform& os, const std::string& destinationFile,
                    const std::string& sourceFile) {
  // A missing destination, or one locked against reading, is copied over.
  const common::UniqueKernelHandle destination = OpenForTime(os, destinationFile);
  if (!destination)
    return true;
  const common::UniqueKernelHandle source = OpenForTime(os, sourceFile);

  const std::optional<std::uint64_t> destinationTime = LastWriteTime(os, destination);
  const std::optional<std::uint64_t> sourceTime = LastWriteTime(os, source);
  if (!destinationTime)
    return false;
  // An unreadable pack file is still tried, so that its failure is reported.
  if (!sourceTime)
    return true;
  return *destinationTime <= *sourceTime;
}

ModelTreeCopy::ModelTreeCopy(common::Platform& os, std::string sourceFolder,
                             std::string destinationFolder)
    : os_(os),
      cp_(os.GetAnsiCodePage()),
      sourceFolder_(std::move(sourceFolder)),
      destinationFolder_(std::move(destinationFolder)) {}

InstallerResult ModelTreeCopy::Run() {
  return CopyFolder(sourceFolder_, destinationFolder_);
}

bool ModelTreeCopy::CopyOneFile(const std::string& source, const std::string& destination) {
  // A read-only installed file would refuse the overwrite.
  const std::uint32_t attributes = os_.GetFileAttributesA(destination);
  if (attributes != win::kInvalidFileAttributes) {
    os_.SetFileAttributesA(destination, attributes & ~win::kFileAttributeReadonly);
  }
  return os_.CopyFileA(source, destination, false);
}

InstallerResult ModelTreeCopy::CopyFolder(std::string source, std::string destination) {
  AppendSeparator(cp_, source);
  AppendSeparator(cp_, destination);

  common::FindFirstResult first = os_.FindFirstFileA(source + "*.*");
  if (!first.search)
    return lastCopyFailure_;
  for (std::optional<common::FindData> entry = std::move(first.data); entry;
       entry = os_.FindNextFileA(first.search.get())) {
    const std::string& name = entry->fileName;
    if (common::IsDotEntry(name))
      continue;

    if (entry->attributes & win::kFileAttributeDirectory) {
      const std::string target = destination + name;
      if (os_._access(target, 0) != 0 && os_._mkdir(target) != 0) {
        lastCopyFailure_ = FolderCreationFailed;
        break;
      }
      // A failure below stops only that folder's listing; this one goes on.
      CopyFolder(source + name, target);
      continue;
    }

    if (ShouldCopyFile(os_, destination + name, source + name) &&
        !CopyOneFile(source + name, destination + name)) {
      lastCopyFailure_ = FileCopyFailed;
      break;
    }
  }
  return lastCopyFailure_;
}

}  // namespace corvenna

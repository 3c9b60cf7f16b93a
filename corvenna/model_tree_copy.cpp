#include "corvenna/model_tree_copy.h"

#include <optional>

#include "common/find_data.h"
#include "common/mbcs_text.h"
#include "common/win_constants.h"

namespace corvenna {
namespace {

common::ErrorOr<common::UniqueKernelHandle> OpenForTime(common::Platform& os,
                                                        const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeArchive);
}

bool IsMissingFile(std::uint32_t error) {
  return error == win::kErrorFileNotFound || error == win::kErrorPathNotFound;
}

}  // namespace

void AppendSeparator(const common::CodePage& cp, std::string& path) {
  if (!common::mbcs::EndsWithOneOf(cp, path, "\\/"))
    path += '\\';
}

CopyDecision DecideCopy(common::Platform& os, const std::string& destinationFile,
                        std::uint64_t sourceTime) {
  // A missing destination, or one locked against reading, is copied over.
  const common::ErrorOr<common::UniqueKernelHandle> destination = OpenForTime(os, destinationFile);
  if (!destination) {
    return IsMissingFile(destination.error()) ? CopyDecision::kCopyNew : CopyDecision::kCopyOver;
  }
  // Read by path while the handle still holds the file, so that the lock
  // test above stays what decides; it saves the round trips of a handle query.
  const common::ErrorOr<common::FileAttributeData> installed =
      os.GetFileAttributesExA(destinationFile);
  if (!installed)
    return CopyDecision::kKeep;
  return installed->lastWriteTime <= sourceTime ? CopyDecision::kCopyOver : CopyDecision::kKeep;
}

bool ShouldCopyFile(common::Platform& os, const std::string& destinationFile,
                    std::uint64_t sourceTime) {
  return DecideCopy(os, destinationFile, sourceTime) != CopyDecision::kKeep;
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

bool ModelTreeCopy::CopyOneFile(const std::string& source, const std::string& destination,
                                CopyDecision decision) {
  // A read-only installed file would refuse the overwrite; a file that is
  // not there has no attribute to clear.
  if (decision == CopyDecision::kCopyOver) {
    const common::ErrorOr<std::uint32_t> attributes = os_.GetFileAttributesA(destination);
    if (attributes) {
      (void)os_.SetFileAttributesA(destination, *attributes & ~win::kFileAttributeReadonly);
    }
  }
  return os_.CopyFileA(source, destination, false).ok();
}

InstallerResult ModelTreeCopy::CopyFolder(std::string source, std::string destination) {
  AppendSeparator(cp_, source);
  AppendSeparator(cp_, destination);

  common::ErrorOr<common::FindFirstResult> first = os_.FindFirstFileA(source + "*.*");
  if (!first)
    return lastCopyFailure_;
  common::ErrorOr<common::FindData> entry = std::move(first->data);
  for (; entry; entry = os_.FindNextFileA(first->search.get())) {
    const std::string& name = entry->fileName;
    if (common::IsDotEntry(name))
      continue;

    if (entry->attributes & win::kFileAttributeDirectory) {
      const std::string target = destination + name;
      if (!os_._access(target, 0) && !os_._mkdir(target)) {
        lastCopyFailure_ = FolderCreationFailed;
        return lastCopyFailure_;
      }
      // A failure below stops only that folder's listing; this one goes on.
      CopyFolder(source + name, target);
      continue;
    }

    // The pack file's time comes from the listing: the pack file itself is
    // opened only by the copy.
    const CopyDecision decision = DecideCopy(os_, destination + name, entry->lastWriteTime);
    if (decision != CopyDecision::kKeep &&
        !CopyOneFile(source + name, destination + name, decision)) {
      lastCopyFailure_ = FileCopyFailed;
      return lastCopyFailure_;
    }
  }
  // A listing that broke off is a folder not copied, not its end.
  if (entry.error() != win::kErrorNoMoreFiles)
    lastCopyFailure_ = FileCopyFailed;
  return lastCopyFailure_;
}

}  // namespace corvenna

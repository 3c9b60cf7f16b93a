#include "corvenna/held_folder.h"

#include "platform/win_constants.h"
#include "run/log_text.h"
#include "run/plain_file.h"

namespace corvenna {
namespace {

constexpr char kLongPathPrefix[] = "\\\\?\\";
// Opened as itself: the folder where the name is one, the reparse point
// itself on Windows.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;

std::string ErrorCause(const char* what, std::uint32_t error) {
  return std::string(what) + " (error " + std::to_string(error) + ")";
}

}  // namespace

common::ErrorOr<std::string> FinalPathOf(common::Platform& os, common::KernelHandle handle) {
  common::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(handle);
  if (final && final->rfind(kLongPathPrefix, 0) == 0)
    return final->substr(sizeof kLongPathPrefix - 1);
  return final;
}

std::string Below(const std::string& folderFinal, const std::string& relative) {
  return folderFinal + "\\" + relative;
}

std::string NotPlainFileAt(common::Platform& os, common::KernelHandle file,
                           const std::string& expectedFinal) {
  const common::ErrorOr<common::FileInformation> info = os.GetFileInformationByHandle(file);
  if (!info)
    return ErrorCause("what it is cannot be read", info.error());
  if (info->attributes & win::kFileAttributeDirectory)
    return "it is a folder";
  if (info->attributes & win::kFileAttributeReparsePoint)
    return "it is a link or a junction (a reparse point)";
  const common::ErrorOr<std::string> final = FinalPathOf(os, file);
  if (!final)
    return ErrorCause("where it leads cannot be read", final.error());
  const common::CodePage cp = os.GetAnsiCodePage();
  if (common::ComparablePath(cp, *final) != common::ComparablePath(cp, expectedFinal))
    return "it leads to " + common::Quoted(*final) +
           " (a link, or a folder on the way that is one)";
  if (info->numberOfLinks > 1)
    return "it is one of " + std::to_string(info->numberOfLinks) + " hard links to the same data";
  return std::string();
}

HeldFolder HeldFolder::Hold(common::Platform& os, const std::string& folder,
                            const std::optional<std::string>& expectedFinal) {
  HeldFolder result;
  // Without its trailing separator: with one, the name is what a link
  // leads to.
  std::string name = folder;
  while (name.size() > 3 && common::mbcs::EndsWithOneOf(os.GetAnsiCodePage(), name, "\\/"))
    name.pop_back();
  common::ErrorOr<common::UniqueKernelHandle> opened =
      os.CreateFileA(name, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, kOpenAsItself);
  if (!opened) {
    result.error_ = opened.error();
    result.cause_ = ErrorCause("it cannot be opened", opened.error());
    return result;
  }
  const common::ErrorOr<common::FileInformation> info =
      os.GetFileInformationByHandle(opened->get());
  const common::ErrorOr<std::string> final = FinalPathOf(os, opened->get());
  const common::CodePage cp = os.GetAnsiCodePage();
  if (!info) {
    result.cause_ = ErrorCause("what it is cannot be read", info.error());
  } else if ((info->attributes & win::kFileAttributeDirectory) == 0) {
    result.cause_ = "it is not a folder";
    result.isFile_ = (info->attributes & win::kFileAttributeReparsePoint) == 0;
  } else if ((info->attributes & win::kFileAttributeReparsePoint) != 0) {
    result.cause_ = "it is a link or a junction, which leads elsewhere";
  } else if (!final) {
    result.cause_ = ErrorCause("where it leads cannot be read", final.error());
  } else if (expectedFinal &&
             common::ComparablePath(cp, *final) != common::ComparablePath(cp, *expectedFinal)) {
    result.cause_ = "it is a link or a junction, or a folder on the way is one, which leads to " +
                    common::Quoted(*final);
  } else {
    result.handle_ = std::move(*opened);
    result.finalPath_ = *final;
  }
  return result;
}

bool HeldFolder::missing() const {
  return !held() && (error_ == win::kErrorFileNotFound || error_ == win::kErrorPathNotFound);
}

}  // namespace corvenna

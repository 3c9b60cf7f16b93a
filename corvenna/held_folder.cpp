#include "corvenna/held_folder.h"

#include "platform/win_constants.h"
#include "run/plain_file.h"
#include "text/log_text.h"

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

platform::ErrorOr<std::string> FinalPathOf(platform::Platform& os, platform::KernelHandle handle) {
  platform::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(handle);
  if (final && final->rfind(kLongPathPrefix, 0) == 0)
    return final->substr(sizeof kLongPathPrefix - 1);
  return final;
}

std::string Below(const std::string& folderFinal, const std::string& relative) {
  return folderFinal + "\\" + relative;
}

std::string NotPlainFileAt(platform::Platform& os, platform::KernelHandle file,
                           const std::string& expectedFinal) {
  const platform::ErrorOr<platform::FileInformation> info = os.GetFileInformationByHandle(file);
  if (!info)
    return ErrorCause("what it is cannot be read", info.error());
  if (info->attributes & win::kFileAttributeDirectory)
    return "it is a folder";
  if (info->attributes & win::kFileAttributeReparsePoint)
    return "it is a link or a junction (a reparse point)";
  const platform::ErrorOr<std::string> final = FinalPathOf(os, file);
  if (!final)
    return ErrorCause("where it leads cannot be read", final.error());
  const text::CodePage cp = os.GetAnsiCodePage();
  if (run::ComparablePath(cp, *final) != run::ComparablePath(cp, expectedFinal))
    return "it leads to " + text::Quoted(*final) + " (a link, or a folder on the way that is one)";
  if (info->numberOfLinks > 1)
    return "it is one of " + std::to_string(info->numberOfLinks) + " hard links to the same data";
  return std::string();
}

HeldFolder HeldFolder::Hold(platform::Platform& os, const std::string& folder,
                            const std::optional<std::string>& expectedFinal) {
  HeldFolder result;
  // Without its trailing separator: with one, the name is what a link
  // leads to.
  std::string name = folder;
  while (name.size() > 3 && text::mbcs::EndsWithOneOf(os.GetAnsiCodePage(), name, "\\/"))
    name.pop_back();
  platform::ErrorOr<platform::UniqueKernelHandle> opened =
      os.CreateFileA(name, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, kOpenAsItself);
  if (!opened) {
    result.error_ = opened.error();
    result.cause_ = ErrorCause("it cannot be opened", opened.error());
    return result;
  }
  const platform::ErrorOr<platform::FileInformation> info =
      os.GetFileInformationByHandle(opened->get());
  const platform::ErrorOr<std::string> final = FinalPathOf(os, opened->get());
  const text::CodePage cp = os.GetAnsiCodePage();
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
             run::ComparablePath(cp, *final) != run::ComparablePath(cp, *expectedFinal)) {
    result.cause_ = "it is a link or a junction, or a folder on the way is one, which leads to " +
                    text::Quoted(*final);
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

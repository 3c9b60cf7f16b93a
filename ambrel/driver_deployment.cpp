#include "ambrel/driver_deployment.h"

#include <optional>

#include "ambrel/product_lookup.h"
#include "common/find_data.h"
#include "common/mbcs_text.h"
#include "common/win_constants.h"

namespace ambrel {
namespace {

constexpr char kDriverExtension[] = ".sys";
constexpr char kPropFolder[] = "Prop";
// Longest search pattern the folder search accepts.
constexpr std::size_t kMaxPatternChars = 259;

struct DriverSource {
  std::string path;
  std::string baseName;
};

// The first match of the listing that is a file, or nothing; the search is
// ended before anything is copied. A listing that breaks off before its end
// fails: the driver file may lie further on.
common::ErrorOr<std::optional<DriverSource>> FindDriverSource(common::Platform& os,
                                                              const std::string& moduleDirectory,
                                                              common::RunLog& log) {
  const std::optional<DriverSource> none;
  // The folder ends with a backslash already; the doubled one reads as one.
  const std::string pattern = moduleDirectory + "\\*" + kDriverExtension;
  if (pattern.size() > kMaxPatternChars) {
    log.Write("Driver file: the pattern " + common::Quoted(pattern) +
              " is too long to search, nothing to deploy");
    return none;
  }

  common::ErrorOr<common::FindFirstResult> first = os.FindFirstFileA(pattern);
  if (!first) {
    log.Write("Driver file: nothing matches " + common::Quoted(pattern) + " (" +
              log.ErrorText(first.error()) + "), nothing to deploy");
    return none;
  }
  common::ErrorOr<common::FindData> entry = std::move(first->data);
  for (; entry; entry = os.FindNextFileA(first->search.get())) {
    if (common::IsDotEntry(entry->fileName) || (entry->attributes & win::kFileAttributeDirectory)) {
      continue;
    }
    const std::size_t dot = common::mbcs::FindLastOf(os.GetAnsiCodePage(), entry->fileName, ".");
    log.Write("Driver file " + common::Quoted(moduleDirectory + entry->fileName));
    return std::optional<DriverSource>(
        DriverSource{moduleDirectory + entry->fileName, entry->fileName.substr(0, dot)});
  }
  if (entry.error() != win::kErrorNoMoreFiles) {
    log.WriteCause("Driver file: the listing of " + common::Quoted(pattern) + " broke off (" +
                   log.ErrorText(entry.error()) + ")");
    return common::WinError{entry.error()};
  }
  log.Write("Driver file: only folders match " + common::Quoted(pattern) + ", nothing to deploy");
  return none;
}

std::string Candidate(const std::string& installFolder, const std::string& baseName, int number) {
  return installFolder + "\\" + kPropFolder + "\\" + baseName + "_" + std::to_string(number) +
         kDriverExtension;
}

common::ErrorOr<common::UniqueKernelHandle> OpenForSameness(common::Platform& os,
                                                            const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeNormal);
}

}  // namespace

bool IsSameFile(common::Platform& os, const std::string& source, const std::string& destination) {
  if (!os.PathFileExistsA(source) || !os.PathFileExistsA(destination))
    return false;
  const common::ErrorOr<common::UniqueKernelHandle> sourceFile = OpenForSameness(os, source);
  if (!sourceFile)
    return false;
  const common::ErrorOr<common::UniqueKernelHandle> destinationFile =
      OpenForSameness(os, destination);
  if (!destinationFile)
    return false;

  const common::ErrorOr<common::FileInformation> a =
      os.GetFileInformationByHandle(sourceFile->get());
  if (!a)
    return false;
  const common::ErrorOr<common::FileInformation> b =
      os.GetFileInformationByHandle(destinationFile->get());
  if (!b)
    return false;
  return a->lastWriteTime == b->lastWriteTime && a->sizeHigh == b->sizeHigh &&
         a->sizeLow == b->sizeLow;
}

bool DeployDriverFile(common::Platform& os, const std::string& moduleDirectory,
                      const SetupDefinition& definition, common::RunLog& log) {
  const std::string installFolder = GetInstallLocation(os, definition.ProductGUID);
  const common::ErrorOr<std::optional<DriverSource>> found =
      FindDriverSource(os, moduleDirectory, log);
  if (!found)
    return false;
  const std::optional<DriverSource>& source = *found;
  if (!source)
    return true;
  if (source->baseName.empty()) {
    log.Write("Driver file has no name before its extension: nothing to deploy");
    return true;
  }

  int number = 1;
  std::string candidate = Candidate(installFolder, source->baseName, number);
  while (os.PathFileExistsA(candidate)) {
    if (IsSameFile(os, source->path, candidate)) {
      log.Write(common::Quoted(candidate) + " exists with the same size and time: nothing to copy");
      return true;
    }
    log.Write(common::Quoted(candidate) +
              " exists and differs (or cannot be read): the next number is tried");
    candidate = Candidate(installFolder, source->baseName, ++number);
  }
  log.Write(common::Quoted(candidate) + " is free");
  // CopyFileA carries the size and last-write time, so the next run finds it
  // the same. A deployed file is never overwritten: should the name have
  // come into being after all (a failed existence test, another process),
  // the copy fails instead of replacing it.
  const common::Status copied = os.CopyFileA(source->path, candidate, true);
  if (copied)
    log.Write("Copied the driver file to " + common::Quoted(candidate));
  else
    log.WriteCause("Could not copy the driver file to " + common::Quoted(candidate) + ": " +
                   log.ErrorText(copied.error()));
  return copied.ok();
}

}  // namespace ambrel

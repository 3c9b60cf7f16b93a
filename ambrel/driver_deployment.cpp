#include "ambrel/driver_deployment.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "ambrel/product_lookup.h"
#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "text/mbcs_text.h"

namespace ambrel {
namespace {

constexpr char kDriverExtension[] = ".sys";
constexpr char kPropFolder[] = "Prop";
constexpr char kTemporaryExtension[] = ".tmp";
constexpr char kLockExtension[] = ".lck";
constexpr std::uint32_t kLockRetryMilliseconds = 100;
constexpr std::uint32_t kCompareChunk = 64 * 1024;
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

  // Listed without best fit: a look-alike name is another file's.
  common::ErrorOr<common::FindFirstResult> first = os.FindFirstFileNoBestFit(pattern);
  if (!first) {
    log.Write("Driver file: nothing matches " + common::Quoted(pattern) + " (" +
              log.ErrorText(first.error()) + "), nothing to deploy");
    return none;
  }
  common::ErrorOr<common::FindData> entry = std::move(first->data);
  for (; entry; entry = os.FindNextFileNoBestFit(first->search.get())) {
    if (common::IsDotEntry(entry->fileName) || (entry->attributes & win::kFileAttributeDirectory)) {
      continue;
    }
    if (!entry->nameHeldExactly) {
      log.WriteCause("Driver file " + common::Quoted(moduleDirectory + entry->fileName) + " " +
                     common::kNotInCodePage + ": not deployed");
      return common::WinError{win::kErrorNoUnicodeTranslation};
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

std::string NumberedPath(const std::string& installFolder, const std::string& baseName, int number,
                         const char* extension) {
  return installFolder + "\\" + kPropFolder + "\\" + baseName + "_" + std::to_string(number) +
         extension;
}

std::string Candidate(const std::string& installFolder, const std::string& baseName, int number) {
  return NumberedPath(installFolder, baseName, number, kDriverExtension);
}

// Where the copy is written before it takes its name: never a "*.sys" name,
// and no longer than the candidate, so it fits wherever the candidate does.
std::string TemporaryPath(const std::string& installFolder, const std::string& baseName,
                          int number) {
  return NumberedPath(installFolder, baseName, number, kTemporaryExtension);
}

common::ErrorOr<common::UniqueKernelHandle> OpenForSameness(common::Platform& os,
                                                            const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeNormal);
}

// Both files from their start, read side by side.
bool SameBytes(common::Platform& os, common::KernelHandle a, common::KernelHandle b) {
  std::vector<unsigned char> bufferA(kCompareChunk);
  std::vector<unsigned char> bufferB(kCompareChunk);
  for (;;) {
    const common::ErrorOr<std::uint32_t> readA = os.ReadFile(a, bufferA.data(), kCompareChunk);
    const common::ErrorOr<std::uint32_t> readB = os.ReadFile(b, bufferB.data(), kCompareChunk);
    if (!readA || !readB || *readA != *readB)
      return false;
    if (*readA == 0)
      return true;
    if (std::memcmp(bufferA.data(), bufferB.data(), *readA) != 0)
      return false;
  }
}

// While it is held, no other run deploys a driver file of this name: the
// search for a free number, the copy and the move are one run's at a time.
// Gone when closed, and when the run is killed. Where it cannot be made for
// another reason than another run's holding it, the deployment goes on
// without it, as it always did.
common::UniqueKernelHandle HoldDeploymentLock(common::Platform& os, const std::string& path,
                                              common::RunLog& log) {
  for (bool told = false;;) {
    common::ErrorOr<common::UniqueKernelHandle> lock =
        os.CreateFileA(path, win::kGenericRead | win::kGenericWrite, 0, win::kOpenAlways,
                       win::kFileAttributeHidden | win::kFileFlagDeleteOnClose);
    if (lock)
      return std::move(*lock);
    if (lock.error() != win::kErrorSharingViolation) {
      log.Write("Driver file: no lock " + common::Quoted(path) + " (" +
                log.ErrorText(lock.error()) + "), deploying without it");
      return common::UniqueKernelHandle();
    }
    if (!told) {
      log.Write("Driver file: another run holds " + common::Quoted(path) + ", waiting for it");
      told = true;
    }
    os.Sleep(kLockRetryMilliseconds);
  }
}

void RemoveTemporary(common::Platform& os, const std::string& path, common::RunLog& log) {
  const common::Status removed = os.DeleteFileA(path);
  if (!removed && removed.error() != win::kErrorFileNotFound)
    log.Write("Could not remove " + common::Quoted(path) + ": " + log.ErrorText(removed.error()));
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
  if (a->sizeHigh != b->sizeHigh || a->sizeLow != b->sizeLow)
    return false;
  // A copy made by this program carries the source's time; a package copied
  // afresh (a deployment tool's cache) gives its files new times, and the
  // same bytes are the same driver all the same.
  return a->lastWriteTime == b->lastWriteTime ||
         SameBytes(os, sourceFile->get(), destinationFile->get());
}

bool DeployDriverFile(common::Platform& os, const std::string& moduleDirectory,
                      const SetupDefinition& definition, common::RunLog& log) {
  const common::ErrorOr<std::string> location = GetInstallLocation(os, definition.ProductGUID, log);
  if (!location) {
    log.Write("Driver file: not deployed, the install folder is not known exactly");
    return false;
  }
  const std::string& installFolder = *location;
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

  const common::UniqueKernelHandle lock = HoldDeploymentLock(
      os, installFolder + "\\" + kPropFolder + "\\" + source->baseName + kLockExtension, log);

  // The copy is written under a temporary name and then moved to its number
  // in one step, so that a numbered file is always whole: a run killed in
  // the middle leaves no cut driver file behind, only the temporary one,
  // which the next run writes anew.
  std::optional<std::string> temporary;
  for (int number = 1;; ++number) {
    const std::string candidate = Candidate(installFolder, source->baseName, number);
    if (os.PathFileExistsA(candidate)) {
      if (IsSameFile(os, source->path, candidate)) {
        log.Write(common::Quoted(candidate) + " holds the same driver file: nothing to copy");
        if (temporary)
          RemoveTemporary(os, *temporary, log);
        return true;
      }
      log.Write(common::Quoted(candidate) +
                " exists and differs (or cannot be read): the next number is tried");
      continue;
    }
    if (!temporary) {
      const std::string path = TemporaryPath(installFolder, source->baseName, number);
      const common::Status copied = os.CopyFileA(source->path, path, false);
      if (!copied) {
        log.WriteCause("Could not copy the driver file to " + common::Quoted(path) + ": " +
                       log.ErrorText(copied.error()));
        RemoveTemporary(os, path, log);
        return false;
      }
      temporary = path;
    }
    // Without MOVEFILE_REPLACE_EXISTING: a deployed file is never
    // overwritten, and a name that came into being after the test above
    // (another program's doing) is tested again for sameness.
    const common::Status moved = os.MoveFileExA(*temporary, candidate, 0);
    if (moved) {
      log.WriteDone("Copied the driver file to " + common::Quoted(candidate),
                    "Would copy the driver file to " + common::Quoted(candidate));
      return true;
    }
    if (moved.error() == win::kErrorAlreadyExists || moved.error() == win::kErrorFileExists) {
      if (IsSameFile(os, source->path, candidate)) {
        log.Write(common::Quoted(candidate) +
                  " came into being meanwhile with the same driver file");
        RemoveTemporary(os, *temporary, log);
        return true;
      }
      log.Write(common::Quoted(candidate) +
                " came into being meanwhile and differs: the next number is tried");
      continue;
    }
    log.WriteCause("Could not move the driver file to " + common::Quoted(candidate) + ": " +
                   log.ErrorText(moved.error()));
    RemoveTemporary(os, *temporary, log);
    return false;
  }
}

}  // namespace ambrel

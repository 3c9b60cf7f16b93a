#include "ambrel/driver_deployment.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "ambrel/product_lookup.h"
#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "run/plain_file.h"
#include "text/mbcs_text.h"

namespace ambrel {
namespace {

constexpr char kDriverExtension[] = ".sys";
constexpr char kPropFolder[] = "Prop";
constexpr char kTemporaryExtension[] = ".tmp";
constexpr char kLockExtension[] = ".lck";
constexpr std::uint32_t kCompareChunk = 64 * 1024;
// Opened as itself: a folder, or a Windows link rather than its target.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
// Longest search pattern the folder search accepts.
constexpr std::size_t kMaxPatternChars = 259;

struct DriverSource {
  std::string path;
  std::string baseName;
};

// The first match of the listing that is a file, or nothing; the search is
// ended before anything is copied. A listing that breaks off before its end
// fails: the driver file may lie further on.
platform::ErrorOr<std::optional<DriverSource>> FindDriverSource(platform::Platform& os,
                                                                const std::string& moduleDirectory,
                                                                run::RunLog& log) {
  const std::optional<DriverSource> none;
  // The folder ends with a backslash already. The search was once made with
  // a second one ("%s\\*%s"), which the file system reads as one; the limit
  // stays where that pattern put it, at folders of 253 characters.
  const std::string pattern = moduleDirectory + "*" + kDriverExtension;
  if (pattern.size() + 1 > kMaxPatternChars) {
    log.Write("Driver file: the pattern " + text::Quoted(pattern) +
              " is too long to search, nothing to deploy");
    return none;
  }

  // Listed without best fit: a look-alike name is another file's.
  platform::ErrorOr<platform::FindFirstResult> first = os.FindFirstFileNoBestFit(pattern);
  if (!first) {
    log.Write("Driver file: nothing matches " + text::Quoted(pattern) + " (" +
              log.ErrorText(first.error()) + "), nothing to deploy");
    return none;
  }
  platform::ErrorOr<platform::FindData> entry = std::move(first->data);
  for (; entry; entry = os.FindNextFileNoBestFit(first->search.get())) {
    if (platform::IsDotEntry(entry->fileName) ||
        (entry->attributes & win::kFileAttributeDirectory)) {
      continue;
    }
    if (!entry->nameHeldExactly) {
      log.WriteCause("Driver file " + text::Quoted(moduleDirectory + entry->fileName) + " " +
                     text::kNotInCodePage + ": not deployed");
      return platform::WinError{win::kErrorNoUnicodeTranslation};
    }
    const std::size_t dot = text::mbcs::FindLastOf(os.GetAnsiCodePage(), entry->fileName, ".");
    log.Write("Driver file " + text::Quoted(moduleDirectory + entry->fileName));
    return std::optional<DriverSource>(
        DriverSource{moduleDirectory + entry->fileName, entry->fileName.substr(0, dot)});
  }
  if (entry.error() != win::kErrorNoMoreFiles) {
    log.WriteCause("Driver file: the listing of " + text::Quoted(pattern) + " broke off (" +
                   log.ErrorText(entry.error()) + ")");
    return platform::WinError{entry.error()};
  }
  log.Write("Driver file: only folders match " + text::Quoted(pattern) + ", nothing to deploy");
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

platform::ErrorOr<platform::UniqueKernelHandle> OpenForSameness(platform::Platform& os,
                                                                const std::string& path) {
  return os.CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                        win::kFileAttributeNormal);
}

// A handle that reads no data: it opens a driver its host holds without
// sharing, and its size and time are what a listing shows.
platform::ErrorOr<platform::UniqueKernelHandle> OpenForAttributes(platform::Platform& os,
                                                                  const std::string& path,
                                                                  std::uint32_t flags) {
  return os.CreateFileA(path, 0, win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete,
                        win::kOpenExisting, flags);
}

// Both files from their start, read side by side.
bool SameBytes(platform::Platform& os, platform::KernelHandle a, platform::KernelHandle b) {
  std::vector<unsigned char> bufferA(kCompareChunk);
  std::vector<unsigned char> bufferB(kCompareChunk);
  for (;;) {
    const platform::ErrorOr<std::uint32_t> readA = os.ReadFile(a, bufferA.data(), kCompareChunk);
    const platform::ErrorOr<std::uint32_t> readB = os.ReadFile(b, bufferB.data(), kCompareChunk);
    if (!readA || !readB || *readA != *readB)
      return false;
    if (*readA == 0)
      return true;
    if (std::memcmp(bufferA.data(), bufferB.data(), *readA) != 0)
      return false;
  }
}

// Removes a temporary file of this run or of an earlier one, once it is
// known to be a plain file: a link planted there is left alone.
void RemoveTemporary(platform::Platform& os, const std::string& path, run::RunLog& log) {
  const run::RemovalResult removal = run::RemovePlainFile(os, path);
  if (removal.removal == run::Removal::kNotPlain || removal.removal == run::Removal::kFailed)
    log.Write("Left " + text::Quoted(path) + " alone: " + removal.cause);
}

enum class Temporary {
  kWritten,  // the copy is there under the temporary name
  kTaken,    // the name is a folder or a link: the next number is tried
  kFailed,   // the copy failed
};

// The copy written under the temporary name, which is made new (CopyFileA
// with fail-if-exists opens it CREATE_NEW), so that nothing planted there is
// written through. A plain file of one link there is a copy an earlier run
// left: removed, and the copy made again.
Temporary WriteTemporary(platform::Platform& os, const std::string& source, const std::string& path,
                         run::RunLog& log) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const platform::Status copied = os.CopyFileA(source, path, true);
    if (copied)
      return Temporary::kWritten;
    if (copied.error() != win::kErrorFileExists && copied.error() != win::kErrorAlreadyExists) {
      log.WriteCause("Could not copy the driver file to " + text::Quoted(path) + ": " +
                     log.ErrorText(copied.error()));
      RemoveTemporary(os, path, log);
      return Temporary::kFailed;
    }
    const run::RemovalResult removal = run::RemovePlainFile(os, path);
    if (removal.removal != run::Removal::kRemoved) {
      // A link to nothing is there for the create and missing for the open.
      log.Write(text::Quoted(path) + " is taken: " +
                (removal.removal == run::Removal::kMissing
                     ? std::string("it is there, but cannot be opened")
                     : removal.cause) +
                "; left alone, the next number is tried");
      return Temporary::kTaken;
    }
    log.Write("Removed " + text::Quoted(path) + ", a copy an earlier run left");
  }
  log.Write(text::Quoted(path) + " came back after it was removed: the next number is tried");
  return Temporary::kTaken;
}

// "<base>_<n>.tmp", whatever the letter case.
bool IsTemporaryOf(const text::CodePage& cp, const std::string& name, const std::string& baseName) {
  const std::string prefix = text::mbcs::FoldAsciiLetters(cp, baseName + "_");
  const std::string folded = text::mbcs::FoldAsciiLetters(cp, name);
  const std::size_t extension = sizeof kTemporaryExtension - 1;
  if (folded.size() <= prefix.size() + extension || folded.compare(0, prefix.size(), prefix) != 0 ||
      folded.compare(folded.size() - extension, extension, kTemporaryExtension) != 0) {
    return false;
  }
  const std::string number =
      folded.substr(prefix.size(), folded.size() - extension - prefix.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// Temporary files of this driver name that killed runs left, of any number,
// removed while the lock keeps other runs out; links and folders stay.
void RemoveStaleTemporaries(platform::Platform& os, const std::string& propFolder,
                            const std::string& baseName, run::RunLog& log) {
  const std::string pattern = propFolder + "\\" + baseName + "_*" + kTemporaryExtension;
  if (pattern.size() > kMaxPatternChars)
    return;
  platform::ErrorOr<platform::FindFirstResult> first = os.FindFirstFileNoBestFit(pattern);
  if (!first)
    return;
  const text::CodePage cp = os.GetAnsiCodePage();
  std::vector<std::string> stale;
  for (platform::ErrorOr<platform::FindData> entry = std::move(first->data); entry;
       entry = os.FindNextFileNoBestFit(first->search.get())) {
    // A look-alike name would be another file's, one this run must not remove.
    if (!entry->nameHeldExactly || !IsTemporaryOf(cp, entry->fileName, baseName))
      continue;
    const std::string path = propFolder + "\\" + entry->fileName;
    if (entry->attributes & win::kFileAttributeDirectory) {
      log.Write("Left " + text::Quoted(path) + " alone: it is a folder");
      continue;
    }
    stale.push_back(path);
  }
  first->search.reset();
  for (const std::string& path : stale) {
    const run::RemovalResult removal = run::RemovePlainFile(os, path);
    if (removal.removal == run::Removal::kRemoved)
      log.Write("Removed " + text::Quoted(path) + ", a copy an earlier run left");
    else if (removal.removal != run::Removal::kMissing)
      log.Write("Left " + text::Quoted(path) + " alone: " + removal.cause);
  }
}

// While it is held, no other run deploys a driver file of this name: the
// search for a free number, the copy and the move are one run's at a time.
// Gone when closed, and when the run is killed. False where the deployment
// must not go on: the name is taken by a folder or a link, or another run
// held it for all of the wait. Where it cannot be made for another reason,
// the deployment goes on without it, as it always did.
bool HoldDeploymentLock(platform::Platform& os, const std::string& path, std::uint32_t waitSeconds,
                        run::RunLog& log, platform::UniqueKernelHandle& lock) {
  run::HeldFile held = run::HoldPlainFile(os, path, waitSeconds, log);
  switch (held.outcome) {
    case run::HeldFile::Outcome::kHeld:
      break;
    case run::HeldFile::Outcome::kNotPlain:
      log.WriteCause("Driver file: not deployed, the lock " + held.cause +
                     "; nothing is deleted or written through it");
      return false;
    case run::HeldFile::Outcome::kTimedOut:
      log.WriteCause("Driver file: not deployed. " + held.cause);
      return false;
    case run::HeldFile::Outcome::kUnavailable:
      log.Write("Driver file: no lock " + text::Quoted(path) + " (" + log.ErrorText(held.error) +
                "), deploying without it");
      return true;
  }
  const platform::Status gone = run::DeleteWhenClosed(os, held.handle.get(), path);
  if (!gone) {
    log.Write("Driver file: the lock " + text::Quoted(path) + " will stay after the run (" +
              log.ErrorText(gone.error()) + ")");
  }
  lock = std::move(held.handle);
  return true;
}

}  // namespace

namespace {

// Size and time from handles that read nothing; the bytes only where the
// times differ, and then only where both can be read.
bool SameDriver(platform::Platform& os, const std::string& source,
                platform::KernelHandle sourceFile, const std::string& destination,
                platform::KernelHandle destinationFile) {
  const platform::ErrorOr<platform::FileInformation> a = os.GetFileInformationByHandle(sourceFile);
  if (!a)
    return false;
  const platform::ErrorOr<platform::FileInformation> b =
      os.GetFileInformationByHandle(destinationFile);
  if (!b)
    return false;
  if (a->sizeHigh != b->sizeHigh || a->sizeLow != b->sizeLow)
    return false;
  // A copy made by this program carries the source's time; a package copied
  // afresh (a deployment tool's cache) gives its files new times, and the
  // same bytes are the same driver all the same.
  if (a->lastWriteTime == b->lastWriteTime)
    return true;
  const platform::ErrorOr<platform::UniqueKernelHandle> sourceData = OpenForSameness(os, source);
  if (!sourceData)
    return false;
  const platform::ErrorOr<platform::UniqueKernelHandle> destinationData =
      OpenForSameness(os, destination);
  return destinationData && SameBytes(os, sourceData->get(), destinationData->get());
}

// What a numbered name holds.
enum class Numbered {
  kFree,   // nothing: the copy goes there
  kSame,   // a plain file that is the package's driver: nothing to copy
  kTaken,  // something else: the next number is tried
};

// A deployed driver is a plain file of one link in Prop: a link that leads
// elsewhere, to the same bytes or not, is no deployment of ours.
Numbered JudgeCandidate(platform::Platform& os, const std::string& source,
                        const std::string& candidate, run::RunLog& log) {
  const platform::ErrorOr<platform::UniqueKernelHandle> opened =
      OpenForAttributes(os, candidate, kOpenAsItself);
  if (!opened &&
      (opened.error() == win::kErrorFileNotFound || opened.error() == win::kErrorPathNotFound)) {
    return Numbered::kFree;
  }
  if (opened) {
    if (const std::string cause = run::NotPlainFileCause(os, opened->get(), candidate);
        !cause.empty()) {
      log.Write(text::Quoted(candidate) + " is not a plain file: " + cause +
                "; left alone, the next number is tried");
      return Numbered::kTaken;
    }
    const platform::ErrorOr<platform::UniqueKernelHandle> sourceFile =
        OpenForAttributes(os, source, win::kFileAttributeNormal);
    if (sourceFile && SameDriver(os, source, sourceFile->get(), candidate, opened->get())) {
      log.Write(text::Quoted(candidate) + " holds the same driver file: nothing to copy");
      return Numbered::kSame;
    }
  }
  log.Write(text::Quoted(candidate) +
            " exists and differs (or cannot be read): the next number is tried");
  return Numbered::kTaken;
}

}  // namespace

bool IsSameFile(platform::Platform& os, const std::string& source, const std::string& destination) {
  if (!os.PathFileExistsA(source) || !os.PathFileExistsA(destination))
    return false;
  const platform::ErrorOr<platform::UniqueKernelHandle> sourceFile =
      OpenForAttributes(os, source, win::kFileAttributeNormal);
  if (!sourceFile)
    return false;
  const platform::ErrorOr<platform::UniqueKernelHandle> destinationFile =
      OpenForAttributes(os, destination, win::kFileAttributeNormal);
  return destinationFile &&
         SameDriver(os, source, sourceFile->get(), destination, destinationFile->get());
}

namespace {

// The install folder and Prop are written into only where they are plain
// folders; Prop is then held so that it cannot be swapped for a link while
// the copy is made.
std::optional<run::HeldFolder> HoldPropFolder(platform::Platform& os,
                                              const std::string& installFolder,
                                              const std::string& propFolder, run::RunLog& log) {
  for (const std::string* folder : {&installFolder, &propFolder}) {
    if (const std::string cause = run::LinkedFolderCause(os, *folder); !cause.empty()) {
      log.WriteCause("Driver file: not deployed, the folder " + text::Quoted(*folder) + " " +
                     cause + ": nothing is written through it");
      return std::nullopt;
    }
  }
  run::HeldFolder held = run::HoldFolder(os, propFolder);
  if (held.linked) {
    log.WriteCause("Driver file: not deployed, the folder " + text::Quoted(propFolder) + " " +
                   held.cause + ": nothing is written through it");
    return std::nullopt;
  }
  // Where it cannot be held, the copy goes on as it always did: a folder
  // that cannot be opened fails the copy into it on its own.
  if (!held.handle)
    log.Write("Driver file: the folder " + text::Quoted(propFolder) + " " + held.cause);
  return held;
}

// The file just written under `name` in Prop, checked where it landed; one
// that landed elsewhere (Prop swapped for a link meanwhile) is removed
// through its handle, and the run fails.
bool LandedInProp(platform::Platform& os, const run::HeldFolder& prop, const std::string& path,
                  const std::string& name, run::RunLog& log) {
  if (!prop.handle)
    return true;
  const platform::ErrorOr<platform::UniqueKernelHandle> written = os.CreateFileA(
      path, win::kDelete, win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete,
      win::kOpenExisting, kOpenAsItself);
  if (!written) {
    log.WriteCause("Driver file: " + text::Quoted(path) +
                   " cannot be found where it was written (" + log.ErrorText(written.error()) +
                   ")");
    return false;
  }
  const std::string cause = run::LandedElsewhereCause(os, written->get(), prop, name);
  if (cause.empty())
    return true;
  const platform::Status removed = os.SetFileDispositionInfo(written->get(), true);
  log.WriteCause(
      "Driver file: not deployed, " + text::Quoted(path) + " " + cause +
      (removed ? ", and was removed there"
               : ", and could not be removed there (" + log.ErrorText(removed.error()) + ")"));
  return false;
}

std::string FileName(const std::string& path, const text::CodePage& cp) {
  return path.substr(text::mbcs::FindLastOf(cp, path, "\\") + 1);
}

// The copy is written under a temporary name and then moved to its number
// in one step, so that a numbered file is always whole: a run killed in
// the middle leaves no cut driver file behind, only the temporary one,
// which the next run writes anew.
bool CopyUnderFreeNumber(platform::Platform& os, const DriverSource& source,
                         const std::string& installFolder, const run::HeldFolder& prop,
                         run::RunLog& log) {
  const text::CodePage cp = os.GetAnsiCodePage();
  std::optional<std::string> temporary;
  const auto dropTemporary = [&] {
    if (temporary)
      RemoveTemporary(os, *temporary, log);
  };
  for (int number = 1;; ++number) {
    const std::string candidate = Candidate(installFolder, source.baseName, number);
    const Numbered found = JudgeCandidate(os, source.path, candidate, log);
    if (found == Numbered::kSame) {
      dropTemporary();
      return true;
    }
    if (found == Numbered::kTaken)
      continue;
    if (!temporary) {
      const std::string path = TemporaryPath(installFolder, source.baseName, number);
      const Temporary written = WriteTemporary(os, source.path, path, log);
      if (written == Temporary::kFailed)
        return false;
      if (written == Temporary::kTaken)
        continue;
      if (!LandedInProp(os, prop, path, FileName(path, cp), log))
        return false;
      temporary = path;
    }
    // Without MOVEFILE_REPLACE_EXISTING: a deployed file is never
    // overwritten, and a name that came into being after the test above
    // (another program's doing) is tested again for sameness.
    const platform::Status moved = os.MoveFileExA(*temporary, candidate, 0);
    if (moved) {
      if (!LandedInProp(os, prop, candidate, FileName(candidate, cp), log))
        return false;
      log.WriteDone("Copied the driver file to " + text::Quoted(candidate),
                    "Would copy the driver file to " + text::Quoted(candidate));
      return true;
    }
    if (moved.error() != win::kErrorAlreadyExists && moved.error() != win::kErrorFileExists) {
      log.WriteCause("Could not move the driver file to " + text::Quoted(candidate) + ": " +
                     log.ErrorText(moved.error()));
      dropTemporary();
      return false;
    }
    if (IsSameFile(os, source.path, candidate)) {
      log.Write(text::Quoted(candidate) + " came into being meanwhile with the same driver file");
      dropTemporary();
      return true;
    }
    log.Write(text::Quoted(candidate) +
              " came into being meanwhile and differs: the next number is tried");
  }
}

}  // namespace

bool DeployDriverFile(platform::Platform& os, const std::string& moduleDirectory,
                      const SetupDefinition& definition, run::RunLog& log,
                      std::uint32_t lockWaitSeconds) {
  const platform::ErrorOr<std::string> location =
      GetInstallLocation(os, definition.ProductGUID, log);
  if (!location) {
    log.Write("Driver file: not deployed, the install folder is not known exactly");
    return false;
  }
  const platform::ErrorOr<std::optional<DriverSource>> found =
      FindDriverSource(os, moduleDirectory, log);
  if (!found)
    return false;
  if (!*found)
    return true;
  const DriverSource& source = **found;
  if (source.baseName.empty()) {
    log.Write("Driver file has no name before its extension: nothing to deploy");
    return true;
  }
  const std::string propFolder = *location + "\\" + kPropFolder;
  const std::optional<run::HeldFolder> prop = HoldPropFolder(os, *location, propFolder, log);
  if (!prop)
    return false;
  platform::UniqueKernelHandle lock;
  if (!HoldDeploymentLock(os, propFolder + "\\" + source.baseName + kLockExtension, lockWaitSeconds,
                          log, lock)) {
    return false;
  }
  if (lock)
    RemoveStaleTemporaries(os, propFolder, source.baseName, log);
  return CopyUnderFreeNumber(os, source, *location, *prop, log);
}

}  // namespace ambrel

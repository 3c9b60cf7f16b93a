#include "run/plain_file.h"

#include <algorithm>
#include <string_view>

#include "platform/win_constants.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace run {
namespace {

// Opened, not followed where the system can help it: the folder itself
// where the name is a folder, the reparse point itself on Windows.
constexpr std::uint32_t kOpenAsItself =
    win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
constexpr std::uint32_t kRetryMilliseconds = 100;
// A name that is there for a create but gone for an open, again and again,
// is a link to nothing, not a file another run is just removing.
constexpr int kVanishedTries = 10;
constexpr char kLongPathPrefix[] = "\\\\?\\";

std::string WithoutLongPathPrefix(const std::string& path) {
  return path.rfind(kLongPathPrefix, 0) == 0 ? path.substr(sizeof kLongPathPrefix - 1) : path;
}

// The final path of the folder the name lies in, joined with the name: what
// the final path of a file that is no link is.
platform::ErrorOr<std::string> ExpectedFinalPath(platform::Platform& os, const std::string& path) {
  const text::CodePage cp = os.GetAnsiCodePage();
  const std::size_t slash = text::mbcs::FindLastOf(cp, path, "\\/");
  // A bare name lies in the current folder.
  if (slash == text::mbcs::npos)
    return ExpectedFinalPath(os, ".\\" + path);
  std::string folder = path.substr(0, slash);
  if (folder.size() == 2 && folder[1] == ':')
    folder += '\\';
  const platform::ErrorOr<platform::UniqueKernelHandle> opened =
      os.CreateFileA(folder, 0, win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete,
                     win::kOpenExisting, kOpenAsItself);
  if (!opened)
    return platform::WinError{opened.error()};
  const platform::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(opened->get());
  if (!final)
    return platform::WinError{final.error()};
  return *final + "\\" + path.substr(slash + 1);
}

std::uint32_t Elapsed(platform::Platform& os, std::uint32_t startTicks, std::uint32_t slept) {
  return std::max<std::uint32_t>(os.GetTickCount() - startTicks, slept);
}

std::string SecondsText(std::uint32_t milliseconds) {
  const std::uint32_t tenths = (milliseconds + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " seconds";
}

}  // namespace

std::string ComparablePath(const text::CodePage& cp, std::string_view path) {
  if (path.substr(0, sizeof kLongPathPrefix - 1) == kLongPathPrefix)
    path.remove_prefix(sizeof kLongPathPrefix - 1);
  std::string result;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = cp.CharLength(path, pos);
    const char c = path[pos];
    if (length == 1 && (c == '/' || c == '\\')) {
      if (result.empty() || result.back() != '\\')
        result += '\\';
    } else {
      result += text::mbcs::FoldAsciiLetters(cp, path.substr(pos, length));
    }
    pos += length;
  }
  if (result.size() > 3 && result.back() == '\\')
    result.pop_back();
  return result;
}

std::string NotPlainFileCause(platform::Platform& os, platform::KernelHandle file,
                              const std::string& path) {
  const platform::ErrorOr<platform::FileInformation> info = os.GetFileInformationByHandle(file);
  if (!info)
    return "what it is cannot be read (error " + std::to_string(info.error()) + ")";
  if (info->attributes & win::kFileAttributeDirectory)
    return "it is a folder";
  if (info->attributes & win::kFileAttributeReparsePoint)
    return "it is a link or a junction (a reparse point)";
  // A link the open followed shows only in where the handle leads.
  const platform::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(file);
  if (!final)
    return "where it leads cannot be read (error " + std::to_string(final.error()) + ")";
  const platform::ErrorOr<std::string> expected = ExpectedFinalPath(os, path);
  if (!expected)
    return "its folder cannot be opened (error " + std::to_string(expected.error()) + ")";
  const text::CodePage cp = os.GetAnsiCodePage();
  if (ComparablePath(cp, *final) != ComparablePath(cp, *expected))
    return "it is a link to " + text::Quoted(WithoutLongPathPrefix(*final));
  if (info->numberOfLinks > 1) {
    return "it is one of " + std::to_string(info->numberOfLinks) + " hard links to the same data";
  }
  return std::string();
}

bool IsSameFinalPath(const text::CodePage& cp, const std::string& a, const std::string& b) {
  return ComparablePath(cp, a) == ComparablePath(cp, b);
}

HeldFolder HoldFolder(platform::Platform& os, const std::string& folder) {
  HeldFolder held;
  platform::ErrorOr<platform::UniqueKernelHandle> opened =
      os.CreateFileA(folder, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, kOpenAsItself);
  if (!opened) {
    held.cause = "cannot be held open (error " + std::to_string(opened.error()) + ")";
    return held;
  }
  const platform::ErrorOr<platform::FileInformation> info =
      os.GetFileInformationByHandle(opened->get());
  if (info && (info->attributes & win::kFileAttributeReparsePoint) != 0) {
    held.linked = true;
    held.cause = "is a link or a junction";
    return held;
  }
  const platform::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(opened->get());
  const platform::ErrorOr<std::string> expected = ExpectedFinalPath(os, folder);
  if (!final || !expected) {
    held.cause = "cannot be told from a link (error " +
                 std::to_string(!final ? final.error() : expected.error()) + ")";
    return held;
  }
  if (!IsSameFinalPath(os.GetAnsiCodePage(), *final, *expected)) {
    held.linked = true;
    held.cause = "is a link to " + text::Quoted(WithoutLongPathPrefix(*final));
    return held;
  }
  held.handle = std::move(*opened);
  held.finalPath = *final;
  return held;
}

std::string LandedElsewhereCause(platform::Platform& os, platform::KernelHandle file,
                                 const HeldFolder& folder, const std::string& name) {
  const platform::ErrorOr<std::string> final = os.GetFinalPathNameByHandleA(file);
  if (!final)
    return "where it landed cannot be read (error " + std::to_string(final.error()) + ")";
  if (IsSameFinalPath(os.GetAnsiCodePage(), *final, folder.finalPath + "\\" + name))
    return std::string();
  return "it landed in " + text::Quoted(WithoutLongPathPrefix(*final));
}

std::string LinkedFolderCause(platform::Platform& os, const std::string& folder) {
  // Without its trailing separator: with one, the name is the folder the
  // link leads to (Wine shows it plain then).
  std::string name = folder;
  while (name.size() > 3 && text::mbcs::EndsWithOneOf(os.GetAnsiCodePage(), name, "\\/"))
    name.pop_back();
  const platform::ErrorOr<std::uint32_t> attributes = os.GetFileAttributesA(name);
  if (attributes && (*attributes & win::kFileAttributeReparsePoint) != 0)
    return "it is a link or a junction";
  return std::string();
}

platform::Status DeleteWhenClosed(platform::Platform& os, platform::KernelHandle file,
                                  const std::string& path) {
  const platform::ErrorOr<platform::FileInformation> info = os.GetFileInformationByHandle(file);
  if (!info)
    return platform::WinError{info.error()};
  // By name while the handle holds the file without sharing: nobody can
  // rename or replace it meanwhile.
  if (info->attributes & win::kFileAttributeReadonly) {
    const platform::Status cleared =
        os.SetFileAttributesA(path, info->attributes & ~win::kFileAttributeReadonly);
    if (!cleared)
      return cleared;
  }
  return os.SetFileDispositionInfo(file, true);
}

RemovalResult RemovePlainFile(platform::Platform& os, const std::string& path) {
  const platform::ErrorOr<platform::UniqueKernelHandle> opened =
      os.CreateFileA(path, win::kGenericRead | win::kDelete, 0, win::kOpenExisting, kOpenAsItself);
  if (!opened) {
    if (opened.error() == win::kErrorFileNotFound || opened.error() == win::kErrorPathNotFound)
      return {Removal::kMissing, std::string()};
    return {Removal::kFailed, "it cannot be opened (error " + std::to_string(opened.error()) + ")"};
  }
  std::string cause = NotPlainFileCause(os, opened->get(), path);
  if (!cause.empty())
    return {Removal::kNotPlain, std::move(cause)};
  const platform::Status removed = DeleteWhenClosed(os, opened->get(), path);
  if (!removed)
    return {Removal::kFailed,
            "it cannot be removed (error " + std::to_string(removed.error()) + ")"};
  return {Removal::kRemoved, std::string()};
}

HeldFile HoldPlainFile(platform::Platform& os, const std::string& path, std::uint32_t waitSeconds,
                       RunLog& log) {
  const std::uint32_t limit = waitSeconds * 1000u;
  bool waiting = false;
  std::uint32_t startTicks = 0;
  std::uint32_t slept = 0;
  int vanished = 0;
  const auto ended = [&](HeldFile held, const char* how) {
    if (waiting) {
      log.Write("Waited " + SecondsText(Elapsed(os, startTicks, slept)) + " for " +
                text::Quoted(path) + ": " + how);
    }
    return held;
  };
  for (;;) {
    platform::ErrorOr<platform::UniqueKernelHandle> made =
        os.CreateFileA(path, win::kGenericRead | win::kGenericWrite | win::kDelete, 0,
                       win::kCreateNew, win::kFileAttributeHidden);
    if (made) {
      HeldFile held;
      held.outcome = HeldFile::Outcome::kHeld;
      held.handle = std::move(*made);
      held.madeNew = true;
      return ended(std::move(held), "it is free");
    }
    const std::uint32_t createError = made.error();
    // Not there and not made: no folder, no right to write there.
    if (createError == win::kErrorPathNotFound || createError == win::kErrorFileNotFound) {
      HeldFile unavailable;
      unavailable.error = createError;
      return ended(std::move(unavailable), "it cannot be made");
    }
    // Something is there (or the name is refused): see what it is. No write
    // right is asked, so that a read-only file left behind opens too.
    platform::ErrorOr<platform::UniqueKernelHandle> existing = os.CreateFileA(
        path, win::kGenericRead | win::kDelete, 0, win::kOpenExisting, kOpenAsItself);
    if (existing) {
      std::string cause = NotPlainFileCause(os, existing->get(), path);
      HeldFile held;
      if (cause.empty()) {
        held.outcome = HeldFile::Outcome::kHeld;
        held.handle = std::move(*existing);
        return ended(std::move(held), "it is free");
      }
      held.outcome = HeldFile::Outcome::kNotPlain;
      held.cause = text::Quoted(path) + " is not a plain file: " + cause;
      return ended(std::move(held), "it is no plain file");
    }
    const std::uint32_t openError = existing.error();
    const bool wasThere =
        createError == win::kErrorFileExists || createError == win::kErrorAlreadyExists;
    if (openError == win::kErrorFileNotFound && wasThere) {
      // Gone between the two calls: another run has just let it go.
      if (++vanished > kVanishedTries) {
        HeldFile taken;
        taken.outcome = HeldFile::Outcome::kNotPlain;
        taken.cause = text::Quoted(path) +
                      " is not a plain file: it is there, but cannot be opened (a link to nothing)";
        return ended(std::move(taken), "it cannot be opened");
      }
      os.Sleep(kRetryMilliseconds);
      continue;
    }
    // Held without sharing, or about to be deleted (Windows refuses an open
    // of a file whose deletion is pending).
    if (openError != win::kErrorSharingViolation && openError != win::kErrorAccessDenied) {
      HeldFile unavailable;
      unavailable.error = openError == win::kErrorFileNotFound ? createError : openError;
      return ended(std::move(unavailable), "it cannot be opened");
    }
    if (!waiting) {
      waiting = true;
      startTicks = os.GetTickCount();
      log.Write("Another run holds " + text::Quoted(path) + ": waiting for it, at most " +
                std::to_string(waitSeconds) + " seconds");
    }
    if (Elapsed(os, startTicks, slept) >= limit) {
      HeldFile timedOut;
      timedOut.outcome = HeldFile::Outcome::kTimedOut;
      timedOut.cause = "Another run held " + text::Quoted(path) + " for all of the " +
                       SecondsText(Elapsed(os, startTicks, slept)) + " waited";
      return ended(std::move(timedOut), "gave up");
    }
    os.Sleep(kRetryMilliseconds);
    slept += kRetryMilliseconds;
  }
}

}  // namespace run

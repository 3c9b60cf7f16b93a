#include "whatif/what_if_platform.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cmd_line.h"
#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "text/log_text.h"

namespace whatif {

using platform::CmdCommand;
using platform::CmdLine;
using platform::CmdLineExitCode;
using platform::DaclSecurityDescriptor;
using platform::DefaultCmdVariable;
using platform::ErrorOr;
using platform::FileAttributeData;
using platform::FileBeforeQuote;
using platform::FileInformation;
using platform::FindData;
using platform::FindFirstResult;
using platform::FindHandle;
using platform::HoldsCharacterNoNameHolds;
using platform::IsBatchFileName;
using platform::IsCmdInternalCommand;
using platform::kCmdCommandNotFound;
using platform::KernelHandle;
using platform::ParseCmdLine;
using platform::PathLimit;
using platform::ProcessHandles;
using platform::ProgramOfCommandLine;
using platform::RefusedPathError;
using platform::RegKeyHandle;
using platform::RegRoot;
using platform::RegValueInfo;
using platform::ShellExecuteInfo;
using platform::ShellStartsByName;
using platform::StartupInfo;
using platform::Status;
using platform::Success;
using platform::UniqueFind;
using platform::UniqueKernelHandle;
using platform::UniqueRegKey;
using platform::WindowHandle;
using platform::WinError;
using text::CodePage;
using text::Quoted;
namespace mbcs = text::mbcs;

namespace {

using win::kErrorInvalidHandle;
// Every right that lets a handle change a file: write and append data,
// attributes, extended attributes, delete, access list, owner, or all.
constexpr std::uint32_t kFileChangingAccess = win::kGenericWrite | win::kGenericAll |
                                              win::kFileWriteData | win::kFileAppendData |
                                              win::kFileWriteEa | win::kFileWriteAttributes |
                                              win::kDelete | win::kWriteDac | win::kWriteOwner;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string RegistryPath(const std::string& subKey) {
  return "HKEY_LOCAL_MACHINE\\" + subKey;
}

// An open for a right to change the file, one that makes or truncates it,
// or one that deletes it when closed (changed by the open alone). The right
// to delete changes nothing by itself: the file is deleted only once its
// disposition is set, which is planned then.
bool OpenChangesFile(std::uint32_t desiredAccess, std::uint32_t creationDisposition,
                     std::uint32_t flagsAndAttributes) {
  return (desiredAccess & kFileChangingAccess & ~win::kDelete) != 0 ||
         creationDisposition != win::kOpenExisting ||
         (flagsAndAttributes & win::kFileFlagDeleteOnClose) != 0;
}

using win::kFileFlagBackupSemantics;
using win::kTruncateExisting;

}  // namespace

void WhatIfPlatform::Touch(const std::string& path, bool written) {
  const std::string key = files_.Key(path);
  auto found = touched_.find(key);
  if (found == touched_.end()) {
    found = touched_.emplace(key, TouchedPath{path, files_.Look(path), false}).first;
    touchOrder_.push_back(key);
  }
  found->second.written = found->second.written || written;
}

PathState WhatIfPlatform::AfterPlan(const TouchedPath& touched) const {
  PathState after = files_.Planned(touched.path).value_or(touched.before);
  if (!files_.Planned(touched.path))
    after.data.attributes =
        files_.AttributesAsPlanned(touched.path, touched.before.data.attributes);
  return after;
}

bool WhatIfPlatform::LeavesDifferent(const TouchedPath& touched) const {
  const PathState& before = touched.before;
  const PathState after = AfterPlan(touched);
  // A file written into and removed again leaves nothing behind.
  const bool same =
      before.kind == after.kind && before.kind != PathState::Kind::kUnknown &&
      (before.isMissing() ||
       (!touched.written && before.data.attributes == after.data.attributes &&
        (before.isFolder() || (before.data.size == after.data.size &&
                               before.data.lastWriteTime == after.data.lastWriteTime))));
  return !same;
}

std::uint32_t WhatIfPlatform::changes() const {
  std::uint32_t changed = changes_;
  for (const auto& [key, touched] : touched_)
    changed += LeavesDifferent(touched) ? 1 : 0;
  return changed;
}

std::vector<PlannedDifference> WhatIfPlatform::differencesLeft() const {
  std::vector<PlannedDifference> left;
  for (const std::string& key : touchOrder_) {
    const TouchedPath& touched = touched_.at(key);
    if (AfterPlan(touched).exists() && LeavesDifferent(touched))
      left.push_back({touched.path, !touched.before.exists()});
  }
  return left;
}

// ---------------------------------------------------------------- reads, as the plan has left them

// Opening a key changes nothing, whatever rights it asks for.
ErrorOr<RegValueInfo> WhatIfPlatform::RegQueryValueExA(RegKeyHandle key,
                                                       const std::string& valueName, bool wantType,
                                                       unsigned char* data,
                                                       std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return WinError{win::kErrorFileNotFound};  // a key just "created" holds no values
  return real_.RegQueryValueExA(key, valueName, wantType, data, dataSize);
}
ErrorOr<RegValueInfo> WhatIfPlatform::RegQueryValueExNoBestFit(RegKeyHandle key,
                                                               const std::string& valueName,
                                                               bool wantType, unsigned char* data,
                                                               std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return WinError{win::kErrorFileNotFound};
  return real_.RegQueryValueExNoBestFit(key, valueName, wantType, data, dataSize);
}
// A folder the plan makes holds what the plan puts there, which a search
// for everything in it finds (the undo of a transacted copy lists what it
// moved aside); one the plan finds missing cannot be searched.
ErrorOr<FindFirstResult> WhatIfPlatform::FindFirstFileA(const std::string& pattern) {
  const std::optional<PathState> folder = files_.PlannedFolderOf(pattern);
  if (!folder)
    return real_.FindFirstFileA(pattern);
  return FindPlanned(*folder, pattern);
}
ErrorOr<FindFirstResult> WhatIfPlatform::FindFirstFileNoBestFit(const std::string& pattern) {
  const std::optional<PathState> folder = files_.PlannedFolderOf(pattern);
  if (!folder)
    return real_.FindFirstFileNoBestFit(pattern);
  return FindPlanned(*folder, pattern);
}
ErrorOr<FindFirstResult> WhatIfPlatform::FindPlanned(const PathState& folder,
                                                     const std::string& pattern) {
  if (!folder.isFolder())
    return WinError{win::kErrorPathNotFound};
  const std::size_t slash = mbcs::FindLastOf(real_.GetAnsiCodePage(), pattern, "\\/");
  const std::string names = slash == mbcs::npos ? pattern : pattern.substr(slash + 1);
  std::vector<FindData> found;
  if (names == "*" || names == "*.*") {
    for (const char* dots : {".", ".."}) {
      FindData entry;
      entry.attributes = win::kFileAttributeDirectory;
      entry.fileName = dots;
      found.push_back(entry);
    }
    const std::vector<FindData> children = files_.PlannedChildren(pattern.substr(0, slash));
    found.insert(found.end(), children.begin(), children.end());
  }
  if (found.empty())
    return WinError{win::kErrorFileNotFound};
  const std::uintptr_t search = StandIn();
  plannedSearches_[search].assign(found.begin() + 1, found.end());
  return FindFirstResult{UniqueFind(*this, FindHandle{search}), found.front()};
}
ErrorOr<FindData> WhatIfPlatform::FindNextPlanned(FindHandle search) {
  auto& rest = plannedSearches_[static_cast<std::uintptr_t>(search)];
  if (rest.empty())
    return WinError{win::kErrorNoMoreFiles};
  FindData next = rest.front();
  rest.erase(rest.begin());
  return next;
}
ErrorOr<FindData> WhatIfPlatform::FindNextFileA(FindHandle search) {
  if (IsStandIn(static_cast<std::uintptr_t>(search)))
    return FindNextPlanned(search);
  return real_.FindNextFileA(search);
}
ErrorOr<FindData> WhatIfPlatform::FindNextFileNoBestFit(FindHandle search) {
  if (IsStandIn(static_cast<std::uintptr_t>(search)))
    return FindNextPlanned(search);
  return real_.FindNextFileNoBestFit(search);
}
Status WhatIfPlatform::FindClose(FindHandle search) {
  if (plannedSearches_.erase(static_cast<std::uintptr_t>(search)) != 0)
    return Success();
  return real_.FindClose(search);
}
bool WhatIfPlatform::PathFileExistsA(const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned)
    return real_.PathFileExistsA(path);
  // A trailing backslash names a folder: a file of that name is not there.
  return planned->isFolder() ||
         (planned->exists() && !mbcs::EndsWithOneOf(real_.GetAnsiCodePage(), path, "\\/"));
}
ErrorOr<FileInformation> WhatIfPlatform::GetFileInformationByHandle(KernelHandle file) {
  if (const auto planned = standInFiles_.find(static_cast<std::uintptr_t>(file));
      planned != standInFiles_.end()) {
    FileInformation info;
    info.attributes = planned->second.attributes;
    info.lastWriteTime = planned->second.lastWriteTime;
    info.sizeHigh = static_cast<std::uint32_t>(planned->second.size >> 32);
    info.sizeLow = static_cast<std::uint32_t>(planned->second.size & 0xFFFFFFFFu);
    return info;
  }
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.GetFileInformationByHandle(file);
}
// A file the plan made and wrote reads back what the plan wrote into it.
ErrorOr<std::uint32_t> WhatIfPlatform::ReadFile(KernelHandle file, unsigned char* buffer,
                                                std::uint32_t size) {
  if (const auto path = standInPaths_.find(static_cast<std::uintptr_t>(file));
      path != standInPaths_.end()) {
    const auto content = plannedContent_.find(files_.Key(path->second));
    if (content == plannedContent_.end())
      return WinError{kErrorInvalidHandle};
    std::size_t& at = readPositions_[static_cast<std::uintptr_t>(file)];
    const std::size_t count = std::min<std::size_t>(size, content->second.size() - at);
    std::copy_n(content->second.begin() + static_cast<std::ptrdiff_t>(at), count, buffer);
    at += count;
    return static_cast<std::uint32_t>(count);
  }
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.ReadFile(file, buffer, size);
}
ErrorOr<std::uint64_t> WhatIfPlatform::GetFileTime(KernelHandle file) {
  if (const auto planned = standInFiles_.find(static_cast<std::uintptr_t>(file));
      planned != standInFiles_.end())
    return planned->second.lastWriteTime;
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return WinError{kErrorInvalidHandle};
  return real_.GetFileTime(file);
}
ErrorOr<std::uint32_t> WhatIfPlatform::GetFileAttributesA(const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned) {
    const ErrorOr<std::uint32_t> read = real_.GetFileAttributesA(path);
    if (!read)
      return read;
    return files_.AttributesAsPlanned(path, *read);
  }
  if (!planned->exists())
    return WinError{planned->missingError};
  return planned->data.attributes;
}
ErrorOr<FileAttributeData> WhatIfPlatform::GetFileAttributesExA(const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned) {
    ErrorOr<FileAttributeData> read = real_.GetFileAttributesExA(path);
    if (read)
      read->attributes = files_.AttributesAsPlanned(path, read->attributes);
    return read;
  }
  if (!planned->exists())
    return WinError{planned->missingError};
  return planned->data;
}
Status WhatIfPlatform::_access(const std::string& path, int mode) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned)
    return real_._access(path, mode);
  if (!planned->exists())
    return WinError{win::kErrorFileNotFound};
  return Success();
}
// Asked not to create the folder, the shell only looks it up.
ErrorOr<std::string> WhatIfPlatform::SHGetSpecialFolderPathA(int csidl, bool create) {
  if (create)
    Plan("would create the special folder " + std::to_string(csidl) + " if it is missing");
  return real_.SHGetSpecialFolderPathA(csidl, false);
}
// A lock lasts only as long as its handle: nothing stays of it.
Status WhatIfPlatform::LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return Success();
  return real_.LockFileEx(file, offset, length);
}
Status WhatIfPlatform::UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return Success();
  return real_.UnlockFileEx(file, offset, length);
}

// ---------------------------------------------------------------- the screen, left as it is

// The report is read on the console: it stays as it is, title and all.
Status WhatIfPlatform::SetConsoleTitleA(const std::string& /*title*/) {
  return Success();
}
bool WhatIfPlatform::ShowWindow(WindowHandle window, int showCommand) {
  if (window == WindowHandle{})
    return real_.ShowWindow(window, showCommand);  // no window: nothing to change
  return true;
}
ErrorOr<int> WhatIfPlatform::MessageBoxA(WindowHandle /*owner*/, const std::string& text,
                                         const std::string& /*caption*/, std::uint32_t /*type*/) {
  Plan("would show the message " + Quoted(text));
  return 1;  // IDOK
}

// ---------------------------------------------------------------- changes, planned

Status WhatIfPlatform::CopyFileA(const std::string& source, const std::string& destination,
                                 bool failIfExists) {
  const std::string step = "copy " + Quoted(source);
  const CodePage cp = real_.GetAnsiCodePage();
  if (const std::uint32_t error = RefusedPathError(cp, source, PathLimit::kCopySource))
    return RefuseName(step, error);
  if (const std::uint32_t error = RefusedPathError(cp, destination))
    return RefuseName(step, error);
  const PathState from = files_.Look(source);
  if (from.isMissing())
    return Refuse(step, "it is not there", win::kErrorFileNotFound);
  if (from.isFolder())
    return Refuse(step, "it is a folder", win::kErrorAccessDenied);
  const PathState folder = files_.LookAtFolderOf(destination);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder of " + Quoted(destination) + " is not there",
                  win::kErrorPathNotFound);
  const PathState to = files_.Look(destination);
  // A copy that may not replace fails here as it would in the real run: the
  // file in its way is there to be read.
  if (to.exists() && failIfExists)
    return Refuse(step, Quoted(destination) + " is there already", win::kErrorFileExists);
  if (to.isFolder())
    return Refuse(step, Quoted(destination) + " is a folder", win::kErrorAccessDenied);
  if (to.exists() && (to.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse(step, Quoted(destination) + " is read-only", win::kErrorAccessDenied);
  // The copy's own open for writing, made and closed again: a file another
  // program holds without sharing writes refuses it.
  if (to.exists()) {
    const ErrorOr<UniqueKernelHandle> open = real_.CreateFileA(
        destination, win::kGenericWrite, win::kFileShareRead | win::kFileShareWrite,
        win::kOpenExisting, win::kFileAttributeArchive);
    if (!open &&
        (open.error() == win::kErrorSharingViolation || open.error() == win::kErrorLockViolation))
      return Refuse(step, Quoted(destination) + " is in use by another program", open.error());
  }

  const std::string planned = "would " + step + " to " + Quoted(destination) +
                              (to.exists() ? ", replacing the file there" : "");
  // A copy carries size and time: over a file of the same it leaves the
  // machine as it is.
  const MovedAside* aside = nullptr;
  for (const auto& [key, moved] : movedAside_) {
    if (moved.fromKey == files_.Key(destination))
      aside = &moved;
  }
  if (to.exists() && IsSameFile(from, to)) {
    Plan(planned + " (the same size and time: no change)");
  } else if (!to.exists() && aside != nullptr) {
    // In the place of a file moved aside: the same size and time there
    // again is no change.
    const bool same =
        from.data.size == aside->data.size && from.data.lastWriteTime == aside->data.lastWriteTime;
    Plan(planned + (same ? " in the place of the same size and time moved aside: no change"
                         : " in the place of the file moved aside"));
  } else {
    PlanNewFile(destination, planned);
  }
  // A copy keeps the source's attributes, size and time.
  Touch(destination);
  files_.MakeFile(destination, from.data);
  return Success();
}

bool WhatIfPlatform::IsSameFile(const PathState& source, const PathState& destination) const {
  return source.kind == PathState::Kind::kFile && destination.kind == PathState::Kind::kFile &&
         source.data.size == destination.data.size &&
         source.data.lastWriteTime == destination.data.lastWriteTime;
}

// A file only the plan has (or has taken away) is opened from the plan.
ErrorOr<UniqueKernelHandle> WhatIfPlatform::OpenPlanned(const PathState& planned,
                                                        const std::string& path,
                                                        std::uint32_t flags) {
  if (!planned.exists())
    return WinError{planned.missingError};
  if (planned.isFolder() && (flags & kFileFlagBackupSemantics) == 0)
    return WinError{win::kErrorAccessDenied};
  return StandInFile(planned.data, path);
}

ErrorOr<UniqueKernelHandle> WhatIfPlatform::CreateFileA(const std::string& path,
                                                        std::uint32_t desiredAccess,
                                                        std::uint32_t shareMode,
                                                        std::uint32_t creationDisposition,
                                                        std::uint32_t flagsAndAttributes) {
  if (OpenChangesFile(desiredAccess, creationDisposition, flagsAndAttributes))
    return PlanOpenToChange(path, desiredAccess, creationDisposition, flagsAndAttributes);
  if (const std::optional<PathState> planned = files_.Planned(path))
    return OpenPlanned(*planned, path, flagsAndAttributes);
  return real_.CreateFileA(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

ErrorOr<UniqueKernelHandle> WhatIfPlatform::PlanOpenToChange(const std::string& path,
                                                             std::uint32_t desiredAccess,
                                                             std::uint32_t creationDisposition,
                                                             std::uint32_t flagsAndAttributes) {
  const std::string step = "open " + Quoted(path);
  if (HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState file = files_.Look(path);
  const bool mustExist =
      creationDisposition == win::kOpenExisting || creationDisposition == kTruncateExisting;
  if (file.isMissing() && mustExist)
    return Refuse(step, "it is not there", file.missingError);
  if (file.exists() && creationDisposition == win::kCreateNew)
    return Refuse(step, "it is there already", win::kErrorFileExists);
  if (file.isMissing()) {
    const PathState folder = files_.LookAtFolderOf(path);
    if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
      return Refuse(step, "its folder is not there", win::kErrorPathNotFound);
  }
  if (file.isFolder() && (flagsAndAttributes & kFileFlagBackupSemantics) == 0)
    return Refuse(step, "it is a folder", win::kErrorAccessDenied);
  if (file.kind == PathState::Kind::kFile && (desiredAccess & kFileChangingAccess) != 0 &&
      (file.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse(step, "it is read-only", win::kErrorAccessDenied);

  // A file that is gone when closed is a lock between runs, not a change.
  if ((flagsAndAttributes & win::kFileFlagDeleteOnClose) != 0) {
    Plan("would hold " + Quoted(path) + " while it works, gone when closed");
    return UniqueKernelHandle(*this, KernelHandle{StandIn()});
  }
  FileAttributeData data = file.data;
  if (!file.exists()) {
    data = FileAttributeData{};
    data.attributes =
        (flagsAndAttributes &
         (win::kFileAttributeReadonly | win::kFileAttributeHidden | win::kFileAttributeSystem)) |
        win::kFileAttributeArchive;
  }
  PlanNewFile(path, "would open " + Quoted(path) + " to write it");
  Touch(path, (desiredAccess & kFileChangingAccess) != 0);
  files_.MakeFile(path, data);
  // What is in it from now on is known where it starts empty.
  if (!file.exists() || creationDisposition == win::kCreateAlways ||
      creationDisposition == kTruncateExisting)
    plannedContent_[files_.Key(path)].clear();
  return StandInFile(data, path);
}

Status WhatIfPlatform::MoveFileExA(const std::string& existing, const std::string& newName,
                                   std::uint32_t flags) {
  if ((flags & win::kMovefileDelayUntilReboot) != 0) {
    // The list is the machine's: what the real call would say of it cannot
    // be read without writing it. The file it names is counted already.
    Plan("would register " + Quoted(existing) + " to replace " + Quoted(newName) +
         " at the next start of the system");
    return Success();
  }
  const std::string step = "move " + Quoted(existing);
  const CodePage cp = real_.GetAnsiCodePage();
  if (HoldsCharacterNoNameHolds(cp, existing) || HoldsCharacterNoNameHolds(cp, newName))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState from = files_.Look(existing);
  if (from.isMissing())
    return Refuse(step, "it is not there", from.missingError);
  const PathState folder = files_.LookAtFolderOf(newName);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder of " + Quoted(newName) + " is not there",
                  win::kErrorPathNotFound);
  const PathState to = files_.Look(newName);
  // A move that may not replace fails as in the real run: the file in its
  // way is there to be read.
  if (to.exists() && (flags & win::kMovefileReplaceExisting) == 0)
    return Refuse(step, Quoted(newName) + " is there already", win::kErrorAlreadyExists);
  if (to.isFolder())
    return Refuse(step, Quoted(newName) + " is a folder", win::kErrorAccessDenied);
  // The move's own open for deleting, made and closed again: a file another
  // program holds without sharing deletes refuses it.
  if (from.kind == PathState::Kind::kFile && !files_.Planned(existing)) {
    const ErrorOr<UniqueKernelHandle> open = real_.CreateFileA(
        existing, win::kDelete, win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete,
        win::kOpenExisting, win::kFileAttributeArchive);
    if (!open && open.error() == win::kErrorSharingViolation)
      return Refuse(step, "it is in use by another program", open.error());
  }

  const std::string planned = "would " + step + " to " + Quoted(newName);
  if (plannedFiles_.erase(files_.Key(existing)) != 0)
    plannedFiles_.insert(files_.Key(newName));
  else if (!from.isFolder())
    movedAside_[files_.Key(newName)] = MovedAside{files_.Key(existing), from.data};
  Plan(planned);
  FollowMove(existing, newName);
  Touch(existing);
  Touch(newName);
  files_.Remove(existing);
  if (from.isFolder())
    files_.MakeFolder(newName);
  else
    files_.MakeFile(newName, from.data);
  return Success();
}

Status WhatIfPlatform::RemoveDirectoryA(const std::string& path) {
  const std::string step = "remove the folder " + Quoted(path);
  const PathState folder = files_.Look(path);
  if (folder.isMissing())
    return Refuse(step, "it is not there", folder.missingError);
  if (!folder.isFolder())
    return Refuse(step, "it is no folder", win::kErrorDirectory);
  if (plannedFiles_.erase(files_.Key(path)) != 0) {
    // A listing of a folder only the plan has shows nothing, so the run
    // removes it with what the plan put in it: all of that is no change.
    const std::string below = files_.Key(path) + "\\";
    for (auto it = plannedFiles_.begin(); it != plannedFiles_.end();)
      it = it->compare(0, below.size(), below) == 0 ? plannedFiles_.erase(it) : std::next(it);
    for (auto it = movedAside_.begin(); it != movedAside_.end();)
      it = it->first.compare(0, below.size(), below) == 0 ? movedAside_.erase(it) : std::next(it);
    Plan("would " + step + ", which this run made, with what it put there: no change");
  } else {
    Plan("would " + step);
  }
  Touch(path);
  files_.Remove(path);
  return Success();
}

Status WhatIfPlatform::RegSetValueExA(RegKeyHandle /*key*/, const std::string& valueName,
                                      std::uint32_t type, const std::string& bytes) {
  PlanChange("would write the value " + Quoted(valueName) + " (type " + std::to_string(type) +
             ", " + std::to_string(bytes.size()) + " bytes)");
  return Success();
}

Status WhatIfPlatform::RegDeleteValueA(RegKeyHandle /*key*/, const std::string& valueName) {
  PlanChange("would delete the value " + Quoted(valueName));
  return Success();
}

Status WhatIfPlatform::DeleteFileA(const std::string& path) {
  const std::string step = "delete " + Quoted(path);
  if (HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState file = files_.Look(path);
  if (file.isMissing())
    return Refuse(step, "it is not there", file.missingError);
  if (file.isFolder())
    return Refuse(step, "it is a folder", win::kErrorAccessDenied);
  if (file.exists() && (file.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse(step, "it is read-only", win::kErrorAccessDenied);
  const auto made = touched_.find(files_.Key(path));
  if (plannedFiles_.erase(files_.Key(path)) != 0 && made != touched_.end() &&
      !made->second.before.exists())
    Plan("would " + step + ", which this run made: no change");
  else if (movedAside_.erase(files_.Key(path)) != 0)
    Plan("would " + step + ", which this run moved aside: no further change");
  else
    Plan("would " + step);
  Touch(path);
  files_.Remove(path);
  return Success();
}

// Done just before a copy over the file: the copy then finds the
// attributes as planned, and a file the copy leaves as it was still counts
// where its attributes are others than before.
Status WhatIfPlatform::SetFileAttributesA(const std::string& path, std::uint32_t attributes) {
  const std::string step = "set the attributes of " + Quoted(path);
  if (HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState file = files_.Look(path);
  if (file.isMissing())
    return Refuse(step, "it is not there", file.missingError);
  Plan("would " + step + " to " + Hex(attributes));
  Touch(path);
  files_.SetAttributes(path, attributes);
  return Success();
}

Status WhatIfPlatform::_mkdir(const std::string& path) {
  const std::string step = "create the folder " + Quoted(path);
  if (const std::uint32_t error = RefusedPathError(real_.GetAnsiCodePage(), path))
    return RefuseName(step, error, "folder");
  if (files_.Look(path).exists())
    return Refuse(step, "something of that name is there already", win::kErrorAlreadyExists);
  const PathState folder = files_.LookAtFolderOf(path);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder it would be in is not there", win::kErrorPathNotFound);
  PlanNewFile(path, "would " + step);
  Touch(path);
  files_.MakeFolder(path);
  return Success();
}

Status WhatIfPlatform::WriteFile(KernelHandle file, const std::string& bytes) {
  Plan("would write " + std::to_string(bytes.size()) + " bytes");
  // Kept for a later read of a file the plan made empty, written at its end.
  if (const auto path = standInPaths_.find(static_cast<std::uintptr_t>(file));
      path != standInPaths_.end()) {
    if (const auto content = plannedContent_.find(files_.Key(path->second));
        content != plannedContent_.end())
      content->second += bytes;
  }
  return Success();
}

ErrorOr<UniqueRegKey> WhatIfPlatform::RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                                      std::uint32_t /*options*/,
                                                      std::uint32_t /*samDesired*/) {
  const bool exists = real_.RegOpenKeyExA(root, subKey, 0, win::kKeyRead).ok();
  if (exists)
    Plan("would open the key " + RegistryPath(subKey) + ", which exists already");
  else
    PlanChange("would create the key " + RegistryPath(subKey));
  return UniqueRegKey(*this, RegKeyHandle{StandIn()});
}

Status WhatIfPlatform::RegSetKeySecurity(RegKeyHandle /*key*/, std::uint32_t securityInformation,
                                         const DaclSecurityDescriptor& descriptor) {
  PlanChange("would replace the key's security (information " + Hex(securityInformation) +
             ") with " + std::to_string(descriptor.entries.size()) + " access entries");
  return Success();
}

Status WhatIfPlatform::RegCloseKey(RegKeyHandle key) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return Success();
  return real_.RegCloseKey(key);
}

std::string WhatIfPlatform::InCurrentFolder(const std::string& name) {
  const ErrorOr<std::string> folder = real_.GetCurrentDirectoryA();
  if (!folder)
    return name;
  return mbcs::EndsWithOneOf(real_.GetAnsiCodePage(), *folder, "\\/") ? *folder + name
                                                                      : *folder + "\\" + name;
}

// cmd.exe reads the line it is given for a batch file: what the batch
// file itself ends with is not foreseen, a command after it that is
// nowhere to be found ends with kCmdCommandNotFound.
std::uint32_t WhatIfPlatform::BatchLineExitCode(const std::string& file,
                                                const std::string& parameters) {
  const CodePage cp = real_.GetAnsiCodePage();
  const CmdLine line = ParseCmdLine(cp, "\"" + file + "\" " + parameters, DefaultCmdVariable);
  bool first = true;
  return CmdLineExitCode(line, [&](const CmdCommand& command) -> std::uint32_t {
    if (std::exchange(first, false))
      return 0;
    if (command.words.empty())
      return kCmdCommandNotFound;
    std::string name = command.words.front();
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    return IsCmdInternalCommand(name) || CmdFindsProgram(name) ? 0 : kCmdCommandNotFound;
  });
}

// A program named with its path is there; one named bare is in the current
// folder or the system's, with or without the types cmd.exe adds.
bool WhatIfPlatform::CmdFindsProgram(const std::string& name) {
  const auto there = [this](const std::string& path) {
    return files_.Look(path).kind == PathState::Kind::kFile;
  };
  const auto withTypes = [&](const std::string& path) {
    for (const char* type : {"", ".com", ".exe", ".bat", ".cmd"}) {
      if (there(path + type))
        return true;
    }
    return false;
  };
  if (!real_.PathIsRelativeA(name) ||
      mbcs::FindLastOf(real_.GetAnsiCodePage(), name, "\\/") != mbcs::npos)
    return withTypes(name);
  if (withTypes(InCurrentFolder(name)))
    return true;
  const ErrorOr<std::string> system = real_.SHGetSpecialFolderPathA(win::kCsidlSystem, false);
  return system && withTypes(*system + "\\" + name);
}

ErrorOr<UniqueKernelHandle> WhatIfPlatform::ShellExecuteExA(const ShellExecuteInfo& info) {
  std::string step =
      info.verb + " " + Quoted(info.file) + " with the parameters " + Quoted(info.parameters);
  // A quote in the name: the shell looks for the file before it, and cmd.exe
  // then finds no batch file of the whole name.
  const std::string named = FileBeforeQuote(info.file);
  const bool quoted = named != info.file;
  std::uint32_t exitCode = 0;
  if (quoted) {
    const PathState file = files_.Look(named);
    if (named.empty() || file.kind != PathState::Kind::kFile)
      return Refuse(step, "no file can have that name", win::kErrorInvalidName);
    if (IsBatchFileName(named))
      exitCode = kCmdCommandNotFound;
  }
  // The shell refuses a name no file can have before it looks, as it does a
  // file it has no way to start.
  if (HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), named))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  // A file named by its full path must be there for the shell to start it;
  // a bare name is looked for in the current folder first, and the shell
  // may still find it on its own search path.
  const bool relative = real_.PathIsRelativeA(named);
  const PathState file = files_.Look(relative ? InCurrentFolder(named) : named);
  if (!relative && file.isMissing())
    return Refuse(step, "there is no such file", win::kErrorFileNotFound);
  if (file.kind == PathState::Kind::kFile && !ShellStartsByName(named))
    return Refuse(step, "the shell does not start such a file", win::kErrorBadExeFormat);
  if (relative && !file.exists())
    step += " (no such file here: the shell may find it elsewhere)";
  if (exitCode != 0) {
    step += ", which cmd.exe does not find by the name with its quote (exit code " +
            std::to_string(exitCode) + ")";
  } else if (file.kind == PathState::Kind::kFile && IsBatchFileName(named)) {
    exitCode = BatchLineExitCode(named, info.parameters);
    if (exitCode != 0)
      step += ", whose line cmd.exe ends with exit code " + std::to_string(exitCode);
  }
  // What a command does cannot be seen: it always counts.
  PlanChange("would " + step);
  // The command counts as having run and ended with 0, unless the line
  // shows how it ends.
  if ((info.mask & win::kSeeMaskNoCloseProcess) == 0)
    return UniqueKernelHandle();
  const std::uintptr_t process = StandIn();
  if (exitCode != 0)
    exitCodes_[process] = exitCode;
  return UniqueKernelHandle(*this, KernelHandle{process});
}

ErrorOr<ProcessHandles> WhatIfPlatform::CreateProcessA(const std::string& commandLine,
                                                       bool /*inheritHandles*/,
                                                       std::uint32_t /*creationFlags*/,
                                                       const StartupInfo& /*startup*/) {
  // The program is named by its full path: it must be there to start.
  if (files_.Look(ProgramOfCommandLine(commandLine)).isMissing())
    return Refuse("start " + commandLine, "there is no such program", win::kErrorFileNotFound);
  // Only the host's updater is started so: it brings the host in line with
  // what is installed, and is no change of its own.
  Plan("would start " + commandLine);
  return ProcessHandles{UniqueKernelHandle(*this, KernelHandle{StandIn()}),
                        UniqueKernelHandle(*this, KernelHandle{StandIn()})};
}

std::uint32_t WhatIfPlatform::WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
  if (IsStandIn(static_cast<std::uintptr_t>(handle)))
    return win::kWaitObject0;  // a process that was never started has ended
  return real_.WaitForSingleObject(handle, milliseconds);
}

ErrorOr<std::uint32_t> WhatIfPlatform::GetExitCodeProcess(KernelHandle process) {
  if (const auto code = exitCodes_.find(static_cast<std::uintptr_t>(process));
      code != exitCodes_.end())
    return code->second;
  if (IsStandIn(static_cast<std::uintptr_t>(process)))
    return 0u;
  return real_.GetExitCodeProcess(process);
}

void WhatIfPlatform::FollowMove(const std::string& existing, const std::string& newName) {
  bool followed = false;
  for (auto& [realKey, now] : movedTo_) {
    if (files_.Key(now) == files_.Key(existing)) {
      now = newName;
      followed = true;
    }
  }
  if (!followed)
    movedTo_[files_.Key(existing)] = newName;
}

platform::ErrorOr<std::string> WhatIfPlatform::GetFinalPathNameByHandleA(
    platform::KernelHandle file) {
  if (const auto planned = standInPaths_.find(static_cast<std::uintptr_t>(file));
      planned != standInPaths_.end())
    return "\\\\?\\" + planned->second;
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::WinError{kErrorInvalidHandle};
  platform::ErrorOr<std::string> final = real_.GetFinalPathNameByHandleA(file);
  if (!final || movedTo_.empty())
    return final;
  constexpr char kLongPathPrefix[] = "\\\\?\\";
  const std::string path =
      final->rfind(kLongPathPrefix, 0) == 0 ? final->substr(sizeof kLongPathPrefix - 1) : *final;
  if (const auto moved = movedTo_.find(files_.Key(path)); moved != movedTo_.end())
    return kLongPathPrefix + moved->second;
  return final;
}

// Planned as the delete it stands for, named by the path the handle has open.
Status WhatIfPlatform::SetFileDispositionInfo(KernelHandle file, bool deleteFile) {
  if (!deleteFile)
    return Success();
  std::string path;
  if (const auto planned = standInPaths_.find(static_cast<std::uintptr_t>(file));
      planned != standInPaths_.end()) {
    path = planned->second;
  } else if (IsStandIn(static_cast<std::uintptr_t>(file))) {
    return WinError{kErrorInvalidHandle};
  } else {
    const ErrorOr<std::string> final = real_.GetFinalPathNameByHandleA(file);
    if (!final)
      return WinError{final.error()};
    constexpr char kLongPathPrefix[] = "\\\\?\\";
    path =
        final->rfind(kLongPathPrefix, 0) == 0 ? final->substr(sizeof kLongPathPrefix - 1) : *final;
  }
  const PathState look = files_.Look(path);
  if (look.exists() && (look.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse("delete " + Quoted(path), "it is read-only", win::kErrorAccessDenied);
  const auto made = touched_.find(files_.Key(path));
  if (plannedFiles_.erase(files_.Key(path)) != 0 && made != touched_.end() &&
      !made->second.before.exists())
    Plan("would hold " + Quoted(path) + " while it works, gone when closed");
  else
    Plan("would delete " + Quoted(path) + " when it is closed");
  Touch(path);
  files_.Remove(path);
  return Success();
}

Status WhatIfPlatform::CloseHandle(KernelHandle handle) {
  if (IsStandIn(static_cast<std::uintptr_t>(handle))) {
    standInFiles_.erase(static_cast<std::uintptr_t>(handle));
    standInPaths_.erase(static_cast<std::uintptr_t>(handle));
    readPositions_.erase(static_cast<std::uintptr_t>(handle));
    return Success();
  }
  return real_.CloseHandle(handle);
}

}  // namespace whatif

#include "whatif/what_if_platform.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "text/log_text.h"

namespace whatif {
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
platform::ErrorOr<platform::RegValueInfo> WhatIfPlatform::RegQueryValueExA(
    platform::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return platform::WinError{win::kErrorFileNotFound};  // a key just "created" holds no values
  return real_.RegQueryValueExA(key, valueName, wantType, data, dataSize);
}
platform::ErrorOr<platform::RegValueInfo> WhatIfPlatform::RegQueryValueExNoBestFit(
    platform::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return platform::WinError{win::kErrorFileNotFound};
  return real_.RegQueryValueExNoBestFit(key, valueName, wantType, data, dataSize);
}
// A folder the plan makes holds nothing that a search could find; one the
// plan finds missing cannot be searched.
platform::ErrorOr<platform::FindFirstResult> WhatIfPlatform::FindFirstFileA(
    const std::string& pattern) {
  const std::optional<PathState> folder = files_.PlannedFolderOf(pattern);
  if (!folder)
    return real_.FindFirstFileA(pattern);
  return platform::WinError{folder->isFolder() ? win::kErrorFileNotFound : win::kErrorPathNotFound};
}
platform::ErrorOr<platform::FindFirstResult> WhatIfPlatform::FindFirstFileNoBestFit(
    const std::string& pattern) {
  const std::optional<PathState> folder = files_.PlannedFolderOf(pattern);
  if (!folder)
    return real_.FindFirstFileNoBestFit(pattern);
  return platform::WinError{folder->isFolder() ? win::kErrorFileNotFound : win::kErrorPathNotFound};
}
bool WhatIfPlatform::PathFileExistsA(const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned)
    return real_.PathFileExistsA(path);
  // A trailing backslash names a folder: a file of that name is not there.
  return planned->isFolder() ||
         (planned->exists() && !text::mbcs::EndsWithOneOf(real_.GetAnsiCodePage(), path, "\\/"));
}
platform::ErrorOr<platform::FileInformation> WhatIfPlatform::GetFileInformationByHandle(
    platform::KernelHandle file) {
  if (const auto planned = standInFiles_.find(static_cast<std::uintptr_t>(file));
      planned != standInFiles_.end()) {
    platform::FileInformation info;
    info.attributes = planned->second.attributes;
    info.lastWriteTime = planned->second.lastWriteTime;
    info.sizeHigh = static_cast<std::uint32_t>(planned->second.size >> 32);
    info.sizeLow = static_cast<std::uint32_t>(planned->second.size & 0xFFFFFFFFu);
    return info;
  }
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::WinError{kErrorInvalidHandle};
  return real_.GetFileInformationByHandle(file);
}
platform::ErrorOr<std::uint32_t> WhatIfPlatform::ReadFile(platform::KernelHandle file,
                                                          unsigned char* buffer,
                                                          std::uint32_t size) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::WinError{kErrorInvalidHandle};
  return real_.ReadFile(file, buffer, size);
}
platform::ErrorOr<std::uint64_t> WhatIfPlatform::GetFileTime(platform::KernelHandle file) {
  if (const auto planned = standInFiles_.find(static_cast<std::uintptr_t>(file));
      planned != standInFiles_.end())
    return planned->second.lastWriteTime;
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::WinError{kErrorInvalidHandle};
  return real_.GetFileTime(file);
}
platform::ErrorOr<std::uint32_t> WhatIfPlatform::GetFileAttributesA(const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned) {
    const platform::ErrorOr<std::uint32_t> read = real_.GetFileAttributesA(path);
    if (!read)
      return read;
    return files_.AttributesAsPlanned(path, *read);
  }
  if (!planned->exists())
    return platform::WinError{planned->missingError};
  return planned->data.attributes;
}
platform::ErrorOr<platform::FileAttributeData> WhatIfPlatform::GetFileAttributesExA(
    const std::string& path) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned) {
    platform::ErrorOr<platform::FileAttributeData> read = real_.GetFileAttributesExA(path);
    if (read)
      read->attributes = files_.AttributesAsPlanned(path, read->attributes);
    return read;
  }
  if (!planned->exists())
    return platform::WinError{planned->missingError};
  return planned->data;
}
platform::Status WhatIfPlatform::_access(const std::string& path, int mode) {
  const std::optional<PathState> planned = files_.Planned(path);
  if (!planned)
    return real_._access(path, mode);
  if (!planned->exists())
    return platform::WinError{win::kErrorFileNotFound};
  return platform::Success();
}
// Asked not to create the folder, the shell only looks it up.
platform::ErrorOr<std::string> WhatIfPlatform::SHGetSpecialFolderPathA(int csidl, bool create) {
  if (create)
    Plan("would create the special folder " + std::to_string(csidl) + " if it is missing");
  return real_.SHGetSpecialFolderPathA(csidl, false);
}
// A lock lasts only as long as its handle: nothing stays of it.
platform::Status WhatIfPlatform::LockFileEx(platform::KernelHandle file, std::uint64_t offset,
                                            std::uint64_t length) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::Success();
  return real_.LockFileEx(file, offset, length);
}
platform::Status WhatIfPlatform::UnlockFileEx(platform::KernelHandle file, std::uint64_t offset,
                                              std::uint64_t length) {
  if (IsStandIn(static_cast<std::uintptr_t>(file)))
    return platform::Success();
  return real_.UnlockFileEx(file, offset, length);
}

// ---------------------------------------------------------------- the screen, left as it is

// The report is read on the console: it stays as it is, title and all.
platform::Status WhatIfPlatform::SetConsoleTitleA(const std::string& /*title*/) {
  return platform::Success();
}
bool WhatIfPlatform::ShowWindow(platform::WindowHandle window, int showCommand) {
  if (window == platform::WindowHandle{})
    return real_.ShowWindow(window, showCommand);  // no window: nothing to change
  return true;
}
platform::ErrorOr<int> WhatIfPlatform::MessageBoxA(platform::WindowHandle /*owner*/,
                                                   const std::string& text,
                                                   const std::string& /*caption*/,
                                                   std::uint32_t /*type*/) {
  Plan("would show the message " + text::Quoted(text));
  return 1;  // IDOK
}

// ---------------------------------------------------------------- changes, planned

platform::Status WhatIfPlatform::CopyFileA(const std::string& source,
                                           const std::string& destination, bool failIfExists) {
  const std::string step = "copy " + text::Quoted(source);
  const text::CodePage cp = real_.GetAnsiCodePage();
  if (platform::HoldsCharacterNoNameHolds(cp, source) ||
      platform::HoldsCharacterNoNameHolds(cp, destination))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState from = files_.Look(source);
  if (from.isMissing())
    return Refuse(step, "it is not there", win::kErrorFileNotFound);
  if (from.isFolder())
    return Refuse(step, "it is a folder", win::kErrorAccessDenied);
  const PathState folder = files_.LookAtFolderOf(destination);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder of " + text::Quoted(destination) + " is not there",
                  win::kErrorPathNotFound);
  const PathState to = files_.Look(destination);
  // A copy that may not replace fails here as it would in the real run: the
  // file in its way is there to be read.
  if (to.exists() && failIfExists)
    return Refuse(step, text::Quoted(destination) + " is there already", win::kErrorFileExists);
  if (to.isFolder())
    return Refuse(step, text::Quoted(destination) + " is a folder", win::kErrorAccessDenied);
  if (to.exists() && (to.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse(step, text::Quoted(destination) + " is read-only", win::kErrorAccessDenied);
  // The copy's own open for writing, made and closed again: a file another
  // program holds without sharing writes refuses it.
  if (to.exists()) {
    const platform::ErrorOr<platform::UniqueKernelHandle> open = real_.CreateFileA(
        destination, win::kGenericWrite, win::kFileShareRead | win::kFileShareWrite,
        win::kOpenExisting, win::kFileAttributeArchive);
    if (!open &&
        (open.error() == win::kErrorSharingViolation || open.error() == win::kErrorLockViolation))
      return Refuse(step, text::Quoted(destination) + " is in use by another program",
                    open.error());
  }

  const std::string planned = "would " + step + " to " + text::Quoted(destination) +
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
  return platform::Success();
}

bool WhatIfPlatform::IsSameFile(const PathState& source, const PathState& destination) const {
  return source.kind == PathState::Kind::kFile && destination.kind == PathState::Kind::kFile &&
         source.data.size == destination.data.size &&
         source.data.lastWriteTime == destination.data.lastWriteTime;
}

// A file only the plan has (or has taken away) is opened from the plan.
platform::ErrorOr<platform::UniqueKernelHandle> WhatIfPlatform::OpenPlanned(
    const PathState& planned, const std::string& path, std::uint32_t flags) {
  if (!planned.exists())
    return platform::WinError{planned.missingError};
  if (planned.isFolder() && (flags & kFileFlagBackupSemantics) == 0)
    return platform::WinError{win::kErrorAccessDenied};
  return StandInFile(planned.data, path);
}

platform::ErrorOr<platform::UniqueKernelHandle> WhatIfPlatform::CreateFileA(
    const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
    std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  if (OpenChangesFile(desiredAccess, creationDisposition, flagsAndAttributes))
    return PlanOpenToChange(path, desiredAccess, creationDisposition, flagsAndAttributes);
  if (const std::optional<PathState> planned = files_.Planned(path))
    return OpenPlanned(*planned, path, flagsAndAttributes);
  return real_.CreateFileA(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

platform::ErrorOr<platform::UniqueKernelHandle> WhatIfPlatform::PlanOpenToChange(
    const std::string& path, std::uint32_t desiredAccess, std::uint32_t creationDisposition,
    std::uint32_t flagsAndAttributes) {
  const std::string step = "open " + text::Quoted(path);
  if (platform::HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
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
    Plan("would hold " + text::Quoted(path) + " while it works, gone when closed");
    return platform::UniqueKernelHandle(*this, platform::KernelHandle{StandIn()});
  }
  platform::FileAttributeData data = file.data;
  if (!file.exists()) {
    data = platform::FileAttributeData{};
    data.attributes =
        (flagsAndAttributes &
         (win::kFileAttributeReadonly | win::kFileAttributeHidden | win::kFileAttributeSystem)) |
        win::kFileAttributeArchive;
  }
  PlanNewFile(path, "would open " + text::Quoted(path) + " to write it");
  Touch(path, (desiredAccess & kFileChangingAccess) != 0);
  files_.MakeFile(path, data);
  return StandInFile(data, path);
}

platform::Status WhatIfPlatform::MoveFileExA(const std::string& existing,
                                             const std::string& newName, std::uint32_t flags) {
  if ((flags & win::kMovefileDelayUntilReboot) != 0) {
    // The list is the machine's: what the real call would say of it cannot
    // be read without writing it. The file it names is counted already.
    Plan("would register " + text::Quoted(existing) + " to replace " + text::Quoted(newName) +
         " at the next start of the system");
    return platform::Success();
  }
  const std::string step = "move " + text::Quoted(existing);
  const text::CodePage cp = real_.GetAnsiCodePage();
  if (platform::HoldsCharacterNoNameHolds(cp, existing) ||
      platform::HoldsCharacterNoNameHolds(cp, newName))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState from = files_.Look(existing);
  if (from.isMissing())
    return Refuse(step, "it is not there", from.missingError);
  const PathState folder = files_.LookAtFolderOf(newName);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder of " + text::Quoted(newName) + " is not there",
                  win::kErrorPathNotFound);
  const PathState to = files_.Look(newName);
  // A move that may not replace fails as in the real run: the file in its
  // way is there to be read.
  if (to.exists() && (flags & win::kMovefileReplaceExisting) == 0)
    return Refuse(step, text::Quoted(newName) + " is there already", win::kErrorAlreadyExists);
  if (to.isFolder())
    return Refuse(step, text::Quoted(newName) + " is a folder", win::kErrorAccessDenied);

  const std::string planned = "would " + step + " to " + text::Quoted(newName);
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
  return platform::Success();
}

platform::Status WhatIfPlatform::RemoveDirectoryA(const std::string& path) {
  const std::string step = "remove the folder " + text::Quoted(path);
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
  return platform::Success();
}

platform::Status WhatIfPlatform::RegSetValueExA(platform::RegKeyHandle /*key*/,
                                                const std::string& valueName, std::uint32_t type,
                                                const std::string& bytes) {
  PlanChange("would write the value " + text::Quoted(valueName) + " (type " + std::to_string(type) +
             ", " + std::to_string(bytes.size()) + " bytes)");
  return platform::Success();
}

platform::Status WhatIfPlatform::RegDeleteValueA(platform::RegKeyHandle /*key*/,
                                                 const std::string& valueName) {
  PlanChange("would delete the value " + text::Quoted(valueName));
  return platform::Success();
}

platform::Status WhatIfPlatform::DeleteFileA(const std::string& path) {
  const std::string step = "delete " + text::Quoted(path);
  if (platform::HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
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
  return platform::Success();
}

// Done just before a copy over the file: the copy then finds the
// attributes as planned, and a file the copy leaves as it was still counts
// where its attributes are others than before.
platform::Status WhatIfPlatform::SetFileAttributesA(const std::string& path,
                                                    std::uint32_t attributes) {
  const std::string step = "set the attributes of " + text::Quoted(path);
  if (platform::HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  const PathState file = files_.Look(path);
  if (file.isMissing())
    return Refuse(step, "it is not there", file.missingError);
  Plan("would " + step + " to " + Hex(attributes));
  Touch(path);
  files_.SetAttributes(path, attributes);
  return platform::Success();
}

platform::Status WhatIfPlatform::_mkdir(const std::string& path) {
  const std::string step = "create the folder " + text::Quoted(path);
  // The ANSI calls refuse a path that does not fit MAX_PATH.
  if (path.size() >= win::kMaxPath)
    return Refuse(step, "the path is too long", win::kErrorFilenameExcedRange);
  if (platform::HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), path))
    return Refuse(step, "no folder can have that name", win::kErrorInvalidName);
  if (files_.Look(path).exists())
    return Refuse(step, "something of that name is there already", win::kErrorAlreadyExists);
  const PathState folder = files_.LookAtFolderOf(path);
  if (folder.isMissing() || folder.kind == PathState::Kind::kFile)
    return Refuse(step, "the folder it would be in is not there", win::kErrorPathNotFound);
  PlanNewFile(path, "would " + step);
  Touch(path);
  files_.MakeFolder(path);
  return platform::Success();
}

platform::Status WhatIfPlatform::WriteFile(platform::KernelHandle /*file*/,
                                           const std::string& bytes) {
  Plan("would write " + std::to_string(bytes.size()) + " bytes");
  return platform::Success();
}

platform::ErrorOr<platform::UniqueRegKey> WhatIfPlatform::RegCreateKeyExA(
    platform::RegRoot root, const std::string& subKey, std::uint32_t /*options*/,
    std::uint32_t /*samDesired*/) {
  const bool exists = real_.RegOpenKeyExA(root, subKey, 0, win::kKeyRead).ok();
  if (exists)
    Plan("would open the key " + RegistryPath(subKey) + ", which exists already");
  else
    PlanChange("would create the key " + RegistryPath(subKey));
  return platform::UniqueRegKey(*this, platform::RegKeyHandle{StandIn()});
}

platform::Status WhatIfPlatform::RegSetKeySecurity(
    platform::RegKeyHandle /*key*/, std::uint32_t securityInformation,
    const platform::DaclSecurityDescriptor& descriptor) {
  PlanChange("would replace the key's security (information " + Hex(securityInformation) +
             ") with " + std::to_string(descriptor.entries.size()) + " access entries");
  return platform::Success();
}

platform::Status WhatIfPlatform::RegCloseKey(platform::RegKeyHandle key) {
  if (IsStandIn(static_cast<std::uintptr_t>(key)))
    return platform::Success();
  return real_.RegCloseKey(key);
}

platform::ErrorOr<platform::UniqueKernelHandle> WhatIfPlatform::ShellExecuteExA(
    const platform::ShellExecuteInfo& info) {
  std::string step = info.verb + " " + text::Quoted(info.file) + " with the parameters " +
                     text::Quoted(info.parameters);
  // The shell refuses a name no file can have before it looks, as it does a
  // file it has no way to start.
  if (platform::HoldsCharacterNoNameHolds(real_.GetAnsiCodePage(), info.file))
    return Refuse(step, "no file can have that name", win::kErrorInvalidName);
  // A file named by its full path must be there for the shell to start it;
  // a bare name the shell may still find on its own search path.
  if (!real_.PathIsRelativeA(info.file)) {
    const PathState file = files_.Look(info.file);
    if (file.isMissing())
      return Refuse(step, "there is no such file", win::kErrorFileNotFound);
    if (file.kind == PathState::Kind::kFile && !platform::ShellStartsByName(info.file))
      return Refuse(step, "the shell does not start such a file", win::kErrorBadExeFormat);
  } else if (!PathFileExistsA(info.file)) {
    step += " (no such file here: the shell may find it elsewhere)";
  }
  // What a command does cannot be seen: it always counts.
  PlanChange("would " + step);
  // The command counts as having run and ended with 0.
  if ((info.mask & win::kSeeMaskNoCloseProcess) == 0)
    return platform::UniqueKernelHandle();
  return platform::UniqueKernelHandle(*this, platform::KernelHandle{StandIn()});
}

platform::ErrorOr<platform::ProcessHandles> WhatIfPlatform::CreateProcessA(
    const std::string& commandLine, bool /*inheritHandles*/, std::uint32_t /*creationFlags*/,
    const platform::StartupInfo& /*startup*/) {
  // The program is named by its full path: it must be there to start.
  if (files_.Look(platform::ProgramOfCommandLine(commandLine)).isMissing())
    return Refuse("start " + commandLine, "there is no such program", win::kErrorFileNotFound);
  // Only the host's updater is started so: it brings the host in line with
  // what is installed, and is no change of its own.
  Plan("would start " + commandLine);
  return platform::ProcessHandles{
      platform::UniqueKernelHandle(*this, platform::KernelHandle{StandIn()}),
      platform::UniqueKernelHandle(*this, platform::KernelHandle{StandIn()})};
}

std::uint32_t WhatIfPlatform::WaitForSingleObject(platform::KernelHandle handle,
                                                  std::uint32_t milliseconds) {
  if (IsStandIn(static_cast<std::uintptr_t>(handle)))
    return win::kWaitObject0;  // a process that was never started has ended
  return real_.WaitForSingleObject(handle, milliseconds);
}

platform::ErrorOr<std::uint32_t> WhatIfPlatform::GetExitCodeProcess(
    platform::KernelHandle process) {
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
platform::Status WhatIfPlatform::SetFileDispositionInfo(platform::KernelHandle file,
                                                        bool deleteFile) {
  if (!deleteFile)
    return platform::Success();
  std::string path;
  if (const auto planned = standInPaths_.find(static_cast<std::uintptr_t>(file));
      planned != standInPaths_.end()) {
    path = planned->second;
  } else if (IsStandIn(static_cast<std::uintptr_t>(file))) {
    return platform::WinError{kErrorInvalidHandle};
  } else {
    const platform::ErrorOr<std::string> final = real_.GetFinalPathNameByHandleA(file);
    if (!final)
      return platform::WinError{final.error()};
    constexpr char kLongPathPrefix[] = "\\\\?\\";
    path =
        final->rfind(kLongPathPrefix, 0) == 0 ? final->substr(sizeof kLongPathPrefix - 1) : *final;
  }
  const PathState look = files_.Look(path);
  if (look.exists() && (look.data.attributes & win::kFileAttributeReadonly) != 0)
    return Refuse("delete " + text::Quoted(path), "it is read-only", win::kErrorAccessDenied);
  const auto made = touched_.find(files_.Key(path));
  if (plannedFiles_.erase(files_.Key(path)) != 0 && made != touched_.end() &&
      !made->second.before.exists())
    Plan("would hold " + text::Quoted(path) + " while it works, gone when closed");
  else
    Plan("would delete " + text::Quoted(path) + " when it is closed");
  Touch(path);
  files_.Remove(path);
  return platform::Success();
}

platform::Status WhatIfPlatform::CloseHandle(platform::KernelHandle handle) {
  if (IsStandIn(static_cast<std::uintptr_t>(handle))) {
    standInFiles_.erase(static_cast<std::uintptr_t>(handle));
    standInPaths_.erase(static_cast<std::uintptr_t>(handle));
    return platform::Success();
  }
  return real_.CloseHandle(handle);
}

}  // namespace whatif

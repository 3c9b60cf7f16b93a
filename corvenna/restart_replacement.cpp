#include "corvenna/restart_replacement.h"

#include <utility>

#include "corvenna/held_folder.h"
#include "platform/win_constants.h"
#include "run/plain_file.h"

namespace corvenna {
namespace {

constexpr char kRestartCopySuffix[] = ".Corvenna-restart";
constexpr std::uint32_t kSessionManagerAccess = win::kKeyRead | win::kKeySetValue;

// The list's bytes; empty where there is none.
std::string ReadListBytes(common::Platform& os, common::RegKeyHandle key) {
  const common::ErrorOr<common::RegValueInfo> sized =
      os.RegQueryValueExA(key, common::kPendingRenamesValue, true, nullptr, 0);
  if (!sized || sized->size == 0)
    return std::string();
  std::string bytes(sized->size, '\0');
  const common::ErrorOr<common::RegValueInfo> read = os.RegQueryValueExA(
      key, common::kPendingRenamesValue, true, reinterpret_cast<unsigned char*>(bytes.data()),
      static_cast<std::uint32_t>(bytes.size()));
  if (!read)
    return std::string();
  bytes.resize(read->size);
  return bytes;
}

}  // namespace

std::string RestartCopyName(const std::string& installedFile) {
  return installedFile + kRestartCopySuffix;
}

bool IsInUseError(std::uint32_t error) {
  return error == win::kErrorSharingViolation || error == win::kErrorLockViolation;
}

RestartReplacement::RestartReplacement(common::Platform& os, common::RunLog& log)
    : os_(os), log_(log), cp_(os.GetAnsiCodePage()) {}

std::string RestartReplacement::Key(const std::string& path) const {
  // Names compare without regard to ASCII case; a trail byte stays as it is.
  std::string key;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = cp_.CharLength(path, pos);
    key += length == 1 ? common::mbcs::FoldAscii(path.substr(pos, 1)) : path.substr(pos, length);
    pos += length;
  }
  return key;
}

void RestartReplacement::Begin() {
  common::ErrorOr<common::UniqueRegKey> key = os_.RegOpenKeyExA(
      common::RegRoot::kLocalMachine, common::kSessionManagerKey, 0, win::kKeyRead);
  if (!key)
    return;
  for (const common::PendingRename& rename :
       common::ParsePendingRenames(ReadListBytes(os_, key->get()))) {
    if (!rename.to.empty() && Key(rename.from) == Key(RestartCopyName(rename.to)))
      waitingBefore_.insert(Key(rename.to));
  }
}

bool RestartReplacement::IsWaiting(const std::string& installed) const {
  return waitingBefore_.count(Key(installed)) != 0 || registeredNow_.count(Key(installed)) != 0;
}

common::Status RestartReplacement::Replace(const std::string& source, const std::string& installed,
                                           const std::string& installedFinal,
                                           const BeforeWrite& beforeWrite) {
  const std::string temporary = RestartCopyName(installed);
  const std::string temporaryFinal = RestartCopyName(installedFinal);
  const std::string copyCause = "Could not copy " + common::Quoted(source) + " to " +
                                common::Quoted(temporary) + " to wait for the restart: ";
  // A copy of an earlier run is written anew: the pack may have changed,
  // and a new file takes the pack file's attributes.
  const bool exists = os_.GetFileAttributesA(temporary).ok();
  if (beforeWrite) {
    const common::Status noted = beforeWrite(temporary, temporaryFinal, exists);
    if (!noted) {
      if (exists)
        log_.WriteCause(copyCause + log_.ErrorText(noted.error()));
      return noted;
    }
  }
  // Removed only where it is a plain file: what else has the name is never
  // written through.
  if (exists) {
    const common::RemovalResult removal = common::RemovePlainFile(os_, temporary);
    if (removal.removal == common::Removal::kNotPlain ||
        removal.removal == common::Removal::kFailed) {
      log_.WriteCause(copyCause + common::Quoted(temporary) +
                      (removal.removal == common::Removal::kNotPlain ? " is not a plain file: "
                                                                     : " is in the way: ") +
                      removal.cause + "; nothing is written through it");
      return common::WinError{win::kErrorAccessDenied};
    }
  }
  const common::Status copied = os_.CopyFileA(source, temporary, true);
  if (!copied) {
    log_.WriteCause(copyCause + log_.ErrorText(copied.error()));
    return copied;
  }
  const common::ErrorOr<common::UniqueKernelHandle> written = os_.CreateFileA(
      temporary, win::kFileReadAttributes,
      win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete, win::kOpenExisting,
      win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint);
  const std::string landed =
      written ? NotPlainFileAt(os_, written->get(), temporaryFinal)
              : "it cannot be opened (error " + std::to_string(written.error()) + ")";
  if (!landed.empty()) {
    log_.WriteCause(copyCause + "the copy did not land there: " + landed);
    return common::WinError{win::kErrorAccessDenied};
  }
  if (!IsWaiting(installed)) {
    const common::Status registered = os_.MoveFileExA(
        temporary, installed, win::kMovefileDelayUntilReboot | win::kMovefileReplaceExisting);
    if (!registered) {
      (void)common::RemovePlainFile(os_, temporary);
      log_.WriteCause(common::Quoted(installed) +
                      " is in use, and its replacement at the restart cannot be registered" +
                      (registered.error() == win::kErrorAccessDenied
                           ? " without administrator rights: "
                           : ": ") +
                      log_.ErrorText(registered.error()));
      return registered;
    }
    registeredNow_.insert(Key(installed));
  }
  waiting_.push_back(installed);
  log_.WriteDone(common::Quoted(installed) + " is in use: the pack's file waits as " +
                     common::Quoted(temporary) + " and replaces it at the restart",
                 common::Quoted(installed) + " is in use: the pack's file would wait as " +
                     common::Quoted(temporary) + " and replace it at the restart");
  return common::Success();
}

void RestartReplacement::Withdraw(const std::string& installed) {
  if (!IsWaiting(installed))
    return;
  RemoveFromList({Key(installed)});
  waitingBefore_.erase(Key(installed));
  registeredNow_.erase(Key(installed));
  // What is no plain file of that name is left alone.
  (void)common::RemovePlainFile(os_, RestartCopyName(installed));
  log_.WriteDone(
      common::Quoted(installed) + " was replaced at once: its move at the restart is withdrawn",
      common::Quoted(installed) +
          " would be replaced at once: its move at the restart would be withdrawn");
}

void RestartReplacement::WithdrawRegisteredByThisRun() {
  if (registeredNow_.empty())
    return;
  RemoveFromList(registeredNow_);
  registeredNow_.clear();
  waiting_.clear();
}

void RestartReplacement::RemoveFromList(const std::set<std::string>& installedKeys) {
  common::ErrorOr<common::UniqueRegKey> key = os_.RegOpenKeyExA(
      common::RegRoot::kLocalMachine, common::kSessionManagerKey, 0, kSessionManagerAccess);
  if (!key) {
    log_.Write("Could not open the list of moves at the restart: " + log_.ErrorText(key.error()));
    return;
  }
  std::vector<common::PendingRename> kept;
  const std::vector<common::PendingRename> renames =
      common::ParsePendingRenames(ReadListBytes(os_, key->get()));
  for (const common::PendingRename& rename : renames) {
    const bool ours = !rename.to.empty() && installedKeys.count(Key(rename.to)) != 0 &&
                      Key(rename.from) == Key(RestartCopyName(rename.to));
    if (!ours)
      kept.push_back(rename);
  }
  if (kept.size() == renames.size())
    return;
  const common::Status written =
      kept.empty() ? os_.RegDeleteValueA(key->get(), common::kPendingRenamesValue)
                   : os_.RegSetValueExA(key->get(), common::kPendingRenamesValue, win::kRegMultiSz,
                                        common::PendingRenamesBytes(kept));
  if (!written)
    log_.Write("Could not withdraw a move at the restart: " + log_.ErrorText(written.error()));
}

}  // namespace corvenna

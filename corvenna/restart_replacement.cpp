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
std::string ReadListBytes(platform::Platform& os, platform::RegKeyHandle key) {
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os.RegQueryValueExA(key, platform::kPendingRenamesValue, true, nullptr, 0);
  if (!sized || sized->size == 0)
    return std::string();
  std::string bytes(sized->size, '\0');
  const platform::ErrorOr<platform::RegValueInfo> read = os.RegQueryValueExA(
      key, platform::kPendingRenamesValue, true, reinterpret_cast<unsigned char*>(bytes.data()),
      static_cast<std::uint32_t>(bytes.size()));
  if (!read)
    return std::string();
  bytes.resize(read->size);
  return bytes;
}

}  // namespace

std::string RestartCopyName(const std::string& installedFile) {
  // Appending keeps the copy in the installed file's own folder, so the later move is a rename
  // within one volume. "C:\T\a.dll" waits as "C:\T\a.dll.Corvenna-restart".
  return installedFile + kRestartCopySuffix;
}

bool IsInUseError(std::uint32_t error) {
  // Another error, such as access denied, is not taken as a file in use, so CopyPackFile reports
  // it as a plain failure and registers nothing.
  return error == win::kErrorSharingViolation || error == win::kErrorLockViolation;
}

RestartReplacement::RestartReplacement(platform::Platform& os, run::RunLog& log)
    : os_(os), log_(log), cp_(os.GetAnsiCodePage()) {}

std::string RestartReplacement::Key(const std::string& path) const {
  // Names compare without regard to ASCII case; a trail byte stays as it is.
  std::string key;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = cp_.CharLength(path, pos);
    key += length == 1 ? text::mbcs::FoldAscii(path.substr(pos, 1)) : path.substr(pos, length);
    pos += length;
  }
  return key;
}

void RestartReplacement::Begin() {
  platform::ErrorOr<platform::UniqueRegKey> key = os_.RegOpenKeyExA(
      platform::RegRoot::kLocalMachine, platform::kSessionManagerKey, 0, win::kKeyRead);
  if (!key)
    return;
  for (const platform::PendingRename& rename :
       platform::ParsePendingRenames(ReadListBytes(os_, key->get()))) {
    if (!rename.to.empty() && Key(rename.from) == Key(RestartCopyName(rename.to)))
      waitingBefore_.insert(Key(rename.to));
  }
}

bool RestartReplacement::IsWaiting(const std::string& installed) const {
  return waitingBefore_.count(Key(installed)) != 0 || registeredNow_.count(Key(installed)) != 0;
}

platform::Status RestartReplacement::Replace(const std::string& source,
                                             const std::string& installed,
                                             const std::string& installedFinal,
                                             const BeforeWrite& beforeWrite) {
  const std::string temporary = RestartCopyName(installed);
  const std::string temporaryFinal = RestartCopyName(installedFinal);
  const std::string copyCause = "Could not copy " + text::Quoted(source) + " to " +
                                text::Quoted(temporary) + " to wait for the restart: ";
  // A copy of an earlier run is written anew: the pack may have changed,
  // and a new file takes the pack file's attributes.
  const bool exists = os_.GetFileAttributesA(temporary).ok();
  if (beforeWrite) {
    const platform::Status noted = beforeWrite(temporary, temporaryFinal, exists);
    if (!noted) {
      if (exists)
        log_.WriteCause(copyCause + log_.ErrorText(noted.error()));
      return noted;
    }
  }
  // Removed only where it is a plain file: what else has the name is never
  // written through.
  if (exists) {
    const run::RemovalResult removal = run::RemovePlainFile(os_, temporary);
    if (removal.removal == run::Removal::kNotPlain || removal.removal == run::Removal::kFailed) {
      log_.WriteCause(copyCause + text::Quoted(temporary) +
                      (removal.removal == run::Removal::kNotPlain ? " is not a plain file: "
                                                                  : " is in the way: ") +
                      removal.cause + "; nothing is written through it");
      return platform::WinError{win::kErrorAccessDenied};
    }
  }
  const platform::Status copied = os_.CopyFileA(source, temporary, true);
  if (!copied) {
    log_.WriteCause(copyCause + log_.ErrorText(copied.error()));
    return copied;
  }
  const platform::ErrorOr<platform::UniqueKernelHandle> written = os_.CreateFileA(
      temporary, win::kFileReadAttributes,
      win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete, win::kOpenExisting,
      win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint);
  const std::string landed =
      written ? NotPlainFileAt(os_, written->get(), temporaryFinal)
              : "it cannot be opened (error " + std::to_string(written.error()) + ")";
  if (!landed.empty()) {
    log_.WriteCause(copyCause + "the copy did not land there: " + landed);
    return platform::WinError{win::kErrorAccessDenied};
  }
  if (!IsWaiting(installed)) {
    const platform::Status registered = os_.MoveFileExA(
        temporary, installed, win::kMovefileDelayUntilReboot | win::kMovefileReplaceExisting);
    if (!registered) {
      (void)run::RemovePlainFile(os_, temporary);
      log_.WriteCause(text::Quoted(installed) +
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
  log_.WriteDone(text::Quoted(installed) + " is in use: the pack's file waits as " +
                     text::Quoted(temporary) + " and replaces it at the restart",
                 text::Quoted(installed) + " is in use: the pack's file would wait as " +
                     text::Quoted(temporary) + " and replace it at the restart");
  return platform::Success();
}

void RestartReplacement::Withdraw(const std::string& installed) {
  if (!IsWaiting(installed))
    return;
  RemoveFromList({Key(installed)});
  waitingBefore_.erase(Key(installed));
  registeredNow_.erase(Key(installed));
  // What is no plain file of that name is left alone.
  (void)run::RemovePlainFile(os_, RestartCopyName(installed));
  log_.WriteDone(
      text::Quoted(installed) + " was replaced at once: its move at the restart is withdrawn",
      text::Quoted(installed) +
          " would be replaced at once: its move at the restart would be withdrawn");
}

// Moves found by Begin belong to earlier runs and stay in the list. The temporary files are not
// touched here; FinishTransaction calls this before it undoes the transaction.
void RestartReplacement::WithdrawRegisteredByThisRun() {
  if (registeredNow_.empty())
    return;
  RemoveFromList(registeredNow_);
  registeredNow_.clear();
  waiting_.clear();
}

void RestartReplacement::RemoveFromList(const std::set<std::string>& installedKeys) {
  platform::ErrorOr<platform::UniqueRegKey> key = os_.RegOpenKeyExA(
      platform::RegRoot::kLocalMachine, platform::kSessionManagerKey, 0, kSessionManagerAccess);
  if (!key) {
    log_.Write("Could not open the list of moves at the restart: " + log_.ErrorText(key.error()));
    return;
  }
  std::vector<platform::PendingRename> kept;
  const std::vector<platform::PendingRename> renames =
      platform::ParsePendingRenames(ReadListBytes(os_, key->get()));
  for (const platform::PendingRename& rename : renames) {
    const bool ours = !rename.to.empty() && installedKeys.count(Key(rename.to)) != 0 &&
                      Key(rename.from) == Key(RestartCopyName(rename.to));
    if (!ours)
      kept.push_back(rename);
  }
  if (kept.size() == renames.size())
    return;
  const platform::Status written =
      kept.empty() ? os_.RegDeleteValueA(key->get(), platform::kPendingRenamesValue)
                   : os_.RegSetValueExA(key->get(), platform::kPendingRenamesValue,
                                        win::kRegMultiSz, platform::PendingRenamesBytes(kept));
  if (!written)
    log_.Write("Could not withdraw a move at the restart: " + log_.ErrorText(written.error()));
}

}  // namespace corvenna

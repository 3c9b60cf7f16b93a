/*
 * Gets a pack file into place when the installed one is in use, by writing it under a second name
 * and having Windows rename it at the next start. Replace does this for one file, while Withdraw
 * and WithdrawRegisteredByThisRun take such moves back out of the registry's list of pending
 * renames. Begin has to run before the first Replace or Withdraw, or moves left by earlier runs
 * are not recognised. Files are matched by the folded names that Key makes, both in the two sets
 * and in the list.
 */
#include "corvenna/restart_replacement.h"

#include <utility>

#include "platform/win_constants.h"

namespace corvenna {
namespace {

constexpr char kRestartCopySuffix[] = ".Corvenna-restart";
constexpr std::uint32_t kSessionManagerAccess = win::kKeyRead | win::kKeySetValue;

// The list's bytes; empty where there is none.
std::string ReadListBytes(common::Platform& os, common::RegKeyHandle key) {
  // The first query passes no buffer and only learns the size; the second fetches the bytes. A
  // failure of either gives the same empty string as a missing value, so callers see no pairs.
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
  // Trimmed to what the second call reports, which may be less than the size first given.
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

RestartReplacement::RestartReplacement(common::Platform& os, common::RunLog& log)
    : os_(os), log_(log), cp_(os.GetAnsiCodePage()) {}

std::string RestartReplacement::Key(const std::string& path) const {
  // Names compare without regard to ASCII case; a trail byte stays as it is.
  std::string key;
  for (std::size_t pos = 0; pos < path.size();) {
    // Steps by whole characters, because the second byte of a double-byte character can have the
    // value of an ASCII letter. Folding a trail byte 0x41 to 0x61 would make a different
    // character, and two different files could share a key.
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
    // Takes only pairs that Replace could have registered: the source must be the target's own
    // restart name. A pair with an empty target is a deletion at the restart, and other programs'
    // moves are passed over.
    if (!rename.to.empty() && Key(rename.from) == Key(RestartCopyName(rename.to)))
      waitingBefore_.insert(Key(rename.to));
  }
}

bool RestartReplacement::IsWaiting(const std::string& installed) const {
  return waitingBefore_.count(Key(installed)) != 0 || registeredNow_.count(Key(installed)) != 0;
}

common::Status RestartReplacement::Replace(const std::string& source, const std::string& installed,
                                           const BeforeWrite& beforeWrite) {
  const std::string temporary = RestartCopyName(installed);
  // A copy of an earlier run is written anew: the pack may have changed,
  // and a new file takes the pack file's attributes.
  const common::ErrorOr<std::uint32_t> attributes = os_.GetFileAttributesA(temporary);
  // Must come before the deletion below: in a transacted run the callback moves an existing
  // temporary file aside for the undo. The deletion may then find nothing, which is why its result
  // is ignored.
  if (beforeWrite) {
    const common::Status noted = beforeWrite(temporary, attributes.ok());
    if (!noted)
      return noted;
  }
  if (attributes) {
    (void)os_.SetFileAttributesA(temporary, *attributes & ~win::kFileAttributeReadonly);
    (void)os_.DeleteFileA(temporary);
  }
  const common::Status copied = os_.CopyFileA(source, temporary, false);
  if (!copied) {
    log_.WriteCause("Could not copy " + common::Quoted(source) + " to " +
                    common::Quoted(temporary) +
                    " to wait for the restart: " + log_.ErrorText(copied.error()));
    return copied;
  }
  // A move already listed refers to the temporary file by name, so the copy just written is picked
  // up by it. Registering again would only add a second pair for the same file.
  if (!IsWaiting(installed)) {
    const common::Status registered = os_.MoveFileExA(
        temporary, installed, win::kMovefileDelayUntilReboot | win::kMovefileReplaceExisting);
    if (!registered) {
      (void)os_.DeleteFileA(temporary);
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
  // CopyFolder compares the length of this list before and after a copy to tell a waiting file
  // from one copied at once, so a success here adds exactly one entry.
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
  // The key is in one of the two sets, depending on which run registered the move; erasing from
  // both saves asking which.
  waitingBefore_.erase(Key(installed));
  registeredNow_.erase(Key(installed));
  const std::string temporary = RestartCopyName(installed);
  if (const common::ErrorOr<std::uint32_t> attributes = os_.GetFileAttributesA(temporary)) {
    (void)os_.SetFileAttributesA(temporary, *attributes & ~win::kFileAttributeReadonly);
    (void)os_.DeleteFileA(temporary);
  }
  log_.WriteDone(
      common::Quoted(installed) + " was replaced at once: its move at the restart is withdrawn",
      common::Quoted(installed) +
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
    // The target alone is not enough, since another program may have its own move waiting for the
    // same file. Both halves of the pair must fit.
    const bool ours = !rename.to.empty() && installedKeys.count(Key(rename.to)) != 0 &&
                      Key(rename.from) == Key(RestartCopyName(rename.to));
    if (!ours)
      kept.push_back(rename);
  }
  // With no match the value is not written at all, which also covers a list that could not be
  // read.
  if (kept.size() == renames.size())
    return;
  // The whole value is replaced, so the pairs of others are written back in their old order: of
  // three pairs with one ours, two remain. When none remains, the value is deleted instead of
  // being stored empty.
  const common::Status written =
      kept.empty() ? os_.RegDeleteValueA(key->get(), common::kPendingRenamesValue)
                   : os_.RegSetValueExA(key->get(), common::kPendingRenamesValue, win::kRegMultiSz,
                                        common::PendingRenamesBytes(kept));
  if (!written)
    log_.Write("Could not withdraw a move at the restart: " + log_.ErrorText(written.error()));
}

}  // namespace corvenna

// The model's registry calls.

#include "model/windows_model.h"

#include <algorithm>
#include <cstring>

#include "model/model_detail.h"
#include "platform/win_constants.h"

namespace model {
namespace {

using win::kErrorInvalidHandle;

}  // namespace

// Looks the key up, checks the rights and records the new handle in two maps. openHandles keeps
// the folded path, not a pointer to the key, so each later call through the handle looks the key
// up again and notices when it has gone. handleAccess keeps the rights asked for, which
// MakeRegSetKeySecurity reads. MakeRegCloseKey takes the handle out of both.
platform::ErrorOr<platform::UniqueRegKey> WindowsModel::MakeRegOpenKeyExA(
    platform::RegRoot root, const std::string& subKey, std::uint32_t /*options*/,
    std::uint32_t samDesired) {
  if (const auto error = Enter(Op::kRegOpenKeyExA))
    return *error;
  // Keys live under the local machine root alone; another root answers as a missing key does.
  if (root != platform::RegRoot::kLocalMachine)
    return platform::WinError{win::kErrorFileNotFound};
  RegKey* key = registry.Find(subKey);
  if (key == nullptr)
    return platform::WinError{win::kErrorFileNotFound};
  // One bit beyond the granted mask refuses the whole open: 0x3 asked where 0x1 is granted leaves
  // 0x2, so access is denied.
  if ((samDesired & ~key->grantedAccess) != 0)
    return platform::WinError{win::kErrorAccessDenied};
  const RegKeyHandle handle{NextHandleValue()};
  registry.openHandles[handle] = FoldCase(CodePage::SingleByte(), subKey);
  registry.handleAccess[handle] = samDesired;
  return platform::UniqueRegKey(*this, handle);
}

platform::ErrorOr<platform::RegValueInfo> WindowsModel::MakeRegQueryValueExA(
    RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  return QueryValue(Op::kRegQueryValueExA, key, valueName, wantType, data, dataSize);
}

platform::ErrorOr<platform::RegValueInfo> WindowsModel::MakeRegQueryValueExNoBestFit(
    RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  return QueryValue(Op::kRegQueryValueExNoBestFit, key, valueName, wantType, data, dataSize);
}

// Serves both value reads; op picks the failure Enter may report and whether inexact text is
// refused. Callers size first with null data, then read into a buffer of that size.
platform::ErrorOr<platform::RegValueInfo> WindowsModel::QueryValue(Op op, RegKeyHandle key,
                                                                   const std::string& valueName,
                                                                   bool wantType,
                                                                   unsigned char* data,
                                                                   std::uint32_t dataSize) {
  const auto open = registry.openHandles.find(key);
  // A copy of the path, so the lookup and the hook below don't depend on the map entry staying in
  // place.
  const std::string keyPath = open == registry.openHandles.end() ? std::string() : open->second;
  if (const auto error = Enter(op))
    return *error;
  if (open == registry.openHandles.end())
    return platform::WinError{kErrorInvalidHandle};
  const RegKey* regKey = registry.Find(keyPath);
  // The empty iterator for a missing key is never compared: the test below looks at regKey first
  // and stops there.
  const auto value = regKey == nullptr
                         ? std::map<std::string, RegValue>::const_iterator()
                         : regKey->values.find(FoldCase(CodePage::SingleByte(), valueName));
  if (regKey == nullptr || value == regKey->values.end())
    return platform::WinError{win::kErrorFileNotFound};
  // The refusal comes before the size is reported, so an exact read fails on its sizing call
  // already.
  if (op == Op::kRegQueryValueExNoBestFit && !value->second.heldExactly)
    return platform::WinError{win::kErrorNoUnicodeTranslation};
  const std::string& bytes = value->second.bytes;
  platform::RegValueInfo info;
  if (wantType)
    info.type = value->second.type;
  info.size = static_cast<std::uint32_t>(bytes.size());
  // Null data asks for type and size only. info is filled before the hook runs, so a value the
  // hook changes is still reported at its old size: sized at 4 bytes and then grown to 10, it
  // makes the next read with a 4-byte buffer fail with kErrorMoreData. After the hook, value and
  // bytes must not be used, as it may have replaced what they refer to.
  if (data == nullptr) {
    if (registry.afterSizingCall)
      registry.afterSizingCall(registry, keyPath, valueName);
    return info;
  }
  // An exact fit passes. On a shorter buffer nothing is copied, not even in part.
  if (dataSize < bytes.size())
    return platform::WinError{win::kErrorMoreData};
  if (!bytes.empty())
    // Raw value data, stored with or without its NUL.
    std::memcpy(data, bytes.data(), bytes.size());  // NOLINT(bugprone-not-null-terminated-result)
  return info;
}

// The handle is dropped from both maps before any result is chosen. A handle that isn't open, one
// closed twice for instance, is counted in badCloses, and kErrorInvalidHandle then wins over an
// error from Enter.
platform::Status WindowsModel::MakeRegCloseKey(RegKeyHandle key) {
  const auto error = Enter(Op::kRegCloseKey);
  // A close made to fail still lets the handle go: it is no leak.
  registry.handleAccess.erase(key);
  if (registry.openHandles.erase(key) == 0) {
    ++registry.badCloses;
    return platform::WinError{kErrorInvalidHandle};
  }
  if (error)
    return *error;
  return platform::Success();
}

platform::Status WindowsModel::MakeRegSetValueExA(RegKeyHandle key, const std::string& valueName,
                                                  std::uint32_t type, const std::string& bytes) {
  if (const auto error = Enter(Op::kRegSetValueExA))
    return *error;
  const auto open = registry.openHandles.find(key);
  if (open == registry.openHandles.end())
    return platform::WinError{kErrorInvalidHandle};
  RegKey* target = registry.Find(open->second);
  // The handle may outlive its key, since it holds only a path; a key gone by now counts as a bad
  // handle.
  if (target == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  registry.SetValue(target->path, valueName, type, bytes);
  return platform::Success();
}

platform::Status WindowsModel::MakeRegDeleteValueA(RegKeyHandle key, const std::string& valueName) {
  if (const auto error = Enter(Op::kRegDeleteValueA))
    return *error;
  const auto open = registry.openHandles.find(key);
  RegKey* target = open == registry.openHandles.end() ? nullptr : registry.Find(open->second);
  if (target == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  // The name is folded as QueryValue folds it, so both find the same entry whatever the case.
  // Erasing nothing means there was no such value.
  if (target->values.erase(FoldCase(CodePage::SingleByte(), valueName)) == 0)
    return platform::WinError{win::kErrorFileNotFound};
  return platform::Success();
}

// Walks the path from the top, one key at a time: for "A\B\C" it looks up "A", "A\B" and "A\B\C",
// and adds those that are missing.
platform::ErrorOr<platform::UniqueRegKey> WindowsModel::MakeRegCreateKeyExA(
    platform::RegRoot root, const std::string& subKey, std::uint32_t /*options*/,
    std::uint32_t samDesired) {
  if (const auto error = Enter(Op::kRegCreateKeyExA))
    return *error;
  if (root != platform::RegRoot::kLocalMachine)
    return platform::WinError{win::kErrorFileNotFound};
  // Missing keys on the way are created, each only where its parent allows.
  std::string path;
  RegKey* parent = nullptr;
  std::size_t begin = 0;
  // Trailing backslashes would yield an empty last name. With nothing but backslashes, npos + 1
  // wraps to 0 and the path is empty.
  const std::string trimmed = subKey.substr(0, subKey.find_last_not_of('\\') + 1);
  // Set anew for each key, so after the loop it speaks of the last one alone. A key just made
  // skips the access check below.
  bool created = false;
  // "<=" makes an empty path run once, so parent is never null after the loop. For "A\B", of size
  // 3, begin goes 0, 2, 4 and the loop ends.
  while (begin <= trimmed.size()) {
    const std::size_t end = std::min(trimmed.find('\\', begin), trimmed.size());
    path = trimmed.substr(0, end);
    RegKey* key = registry.Find(path);
    created = key == nullptr;
    if (created) {
      if (parent != nullptr && parent->refuseSubKeys)
        return platform::WinError{win::kErrorAccessDenied};
      key = &registry.AddKey(path);
    }
    parent = key;
    begin = end + 1;
  }
  // A key that is there is opened, and its access list checked, as by
  // RegOpenKeyExA.
  if (!created && (samDesired & ~parent->grantedAccess) != 0)
    return platform::WinError{win::kErrorAccessDenied};
  const RegKeyHandle handle{NextHandleValue()};
  registry.openHandles[handle] = RegistryKey(trimmed);
  registry.handleAccess[handle] = samDesired;
  return platform::UniqueRegKey(*this, handle);
}

// Needs an open handle whose key still exists, then the right to write the list, in that order of
// errors.
platform::Status WindowsModel::MakeRegSetKeySecurity(
    RegKeyHandle key, std::uint32_t /*securityInformation*/,
    const platform::DaclSecurityDescriptor& descriptor) {
  const auto open = registry.openHandles.find(key);
  const std::string keyPath = open == registry.openHandles.end() ? std::string() : open->second;
  if (const auto error = Enter(Op::kRegSetKeySecurity))
    return *error;
  RegKey* target = open == registry.openHandles.end() ? nullptr : registry.Find(keyPath);
  if (target == nullptr)
    return platform::WinError{kErrorInvalidHandle};
  // Only a handle opened with WRITE_DAC may replace the access list.
  if ((registry.handleAccess[key] & win::kWriteDac) == 0)
    return platform::WinError{win::kErrorAccessDenied};
  target->accessList = descriptor;
  // The descriptor itself isn't examined: the key's own flag says whether a new list lifts the
  // refusal. Once lifted, MakeRegCreateKeyExA can add keys below this one.
  if (target->newAccessListAllowsSubKeys)
    target->refuseSubKeys = false;
  return platform::Success();
}

}  // namespace model

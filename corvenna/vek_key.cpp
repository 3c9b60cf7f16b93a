#include "corvenna/vek_key.h"

#include "platform/win_constants.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

constexpr char kManualKeyPrefix[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\";
constexpr char kVekKeyName[] = "Vek";

// The authority is stored with its most significant byte first, so a small value sits in the last
// of the six bytes.
constexpr std::array<std::uint8_t, 6> kNtAuthority{0, 0, 0, 0, 0, win::kSecurityNtAuthority};
constexpr std::uint32_t kInteractiveRid = win::kSecurityInteractiveRid;
constexpr std::uint32_t kBuiltinDomainRid = win::kSecurityBuiltinDomainRid;
constexpr std::uint32_t kAliasAdminsRid = win::kDomainAliasRidAdmins;
constexpr std::uint32_t kSecurityDescriptorRevision = win::kSecurityDescriptorRevision;
constexpr std::uint8_t kAclRevision = win::kAclRevision;
constexpr std::uint32_t kDaclSecurityInformation = win::kDaclSecurityInformation;
constexpr std::uint32_t kAclHeaderSize = win::kAclHeaderSize;
constexpr std::uint32_t kAceFixedSize = win::kAceFixedSize;

// GetLengthSid: revision, count, six authority bytes and the sub-authorities.
std::uint32_t SidLength(const platform::SidSpec& sid) {
  return 8 + 4 * static_cast<std::uint32_t>(sid.subAuthorities.size());
}

platform::ErrorOr<platform::UniqueRegKey> CreateVekKey(platform::Platform& os,
                                                       const std::string& keyPath) {
  return os.RegCreateKeyExA(platform::RegRoot::kLocalMachine, keyPath, win::kRegOptionNonVolatile,
                            win::kKeyAllAccess);
}

}  // namespace

std::string VekParentKeyPath(const text::CodePage& cp, const std::string& productCode) {
  std::string path = kManualKeyPrefix + productCode;
  // By character: a trail byte 0x5C of the code's last character is no
  // separator, and "Vek" must not be joined onto that character.
  if (!text::mbcs::EndsWithOneOf(cp, path, "\\"))
    path += '\\';
  return path;
}

platform::DaclSecurityDescriptor VekParentAccess() {
  platform::DaclSecurityDescriptor descriptor;
  descriptor.descriptorRevision = kSecurityDescriptorRevision;
  descriptor.daclPresent = true;
  descriptor.daclDefaulted = false;
  descriptor.aclRevision = kAclRevision;
  descriptor.entries = {
      {{kNtAuthority, {kInteractiveRid}}, win::kKeyRead, 0},
      {{kNtAuthority, {kBuiltinDomainRid, kAliasAdminsRid}}, win::kKeyAllAccess, 0},
  };
  descriptor.aclSize = kAclHeaderSize;
  for (const platform::AccessAllowedEntry& entry : descriptor.entries) {
    descriptor.aclSize += kAceFixedSize + SidLength(entry.trustee);
  }
  return descriptor;
}

InstallerResult ResetKeyAccess(platform::Platform& os, const std::string& keyPath,
                               run::RunLog& log) {
  const std::string name = "HKEY_LOCAL_MACHINE\\" + keyPath;
  const platform::ErrorOr<platform::UniqueRegKey> key =
      os.RegOpenKeyExA(platform::RegRoot::kLocalMachine, keyPath, 0, win::kWriteDac);
  if (!key || !*key) {
    log.WriteCause("Could not open " + name +
                   " to change its access list: " + log.ErrorText(key.error()));
    return RegistryWriteFailed;
  }
  const platform::Status written =
      os.RegSetKeySecurity(key->get(), kDaclSecurityInformation, VekParentAccess());
  if (written)
    log.WriteDone("Access list of " + name +
                      " reset: interactive users may read, administrators have full access",
                  "Would reset the access list of " + name +
                      ": interactive users may read, administrators have full access");
  else
    log.WriteCause("Could not reset the access list of " + name + ": " +
                   log.ErrorText(written.error()));
  return written ? Installed : RegistryWriteFailed;
}

bool RegisterVekKey(platform::Platform& os, const std::string& productCode, run::RunLog& log) {
  const std::string parentPath = VekParentKeyPath(os.GetAnsiCodePage(), productCode);
  const std::string keyPath = parentPath + kVekKeyName;
  const std::string name = "HKEY_LOCAL_MACHINE\\" + keyPath;
  const platform::ErrorOr<platform::UniqueRegKey> created = CreateVekKey(os, keyPath);
  if (created) {
    log.WriteDone("Key " + name + " created (or there already)",
                  "Would create the key " + name + " (or find it there already)");
    return true;
  }
  log.WriteCause("Creating the key " + name + " was refused: " + log.ErrorText(created.error()));
  // Refused: open the parent's access list to administrators and try once more.
  if (ResetKeyAccess(os, parentPath, log) != Installed)
    return false;
  const platform::ErrorOr<platform::UniqueRegKey> retried = CreateVekKey(os, keyPath);
  if (retried)
    log.WriteDone("Retried: key " + name + " created", "Retried: would create the key " + name);
  else
    log.WriteCause("Retried: creating the key failed again, " + log.ErrorText(retried.error()));
  return retried.ok();
}

}  // namespace corvenna

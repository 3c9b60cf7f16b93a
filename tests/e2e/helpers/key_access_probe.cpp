// key_access_probe: gives a registry key the access list that Corvenna writes
// when it is refused the "Vek" key, through the same code, then reads the
// list back from the registry and prints it.
//
//   key_access_probe.exe <key path below HKEY_LOCAL_MACHINE>
//
// Output lines: RESULT<TAB>code, then ACL<TAB>revision<TAB>size<TAB>count and
// one ACE<TAB>type<TAB>flags<TAB>mask<TAB>sid per entry (mask in hex).

#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <cstdio>
#include <vector>

#include "corvenna/vek_key.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: key_access_probe <key path>\n");
    return 2;
  }
  platform::Win32Platform os;
  std::printf("RESULT\t%d\n", static_cast<int>(corvenna::ResetKeyAccess(os, argv[1])));

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, READ_CONTROL, &key) != ERROR_SUCCESS) {
    std::printf("ERROR\topen\n");
    return 1;
  }
  DWORD size = 0;
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size ? size : 1);
  const LONG status = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    std::printf("ERROR\tquery\t%ld\n", status);
    return 1;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present ||
      acl == nullptr) {
    std::printf("ERROR\tdacl\n");
    return 1;
  }
  std::printf("ACL\t%u\t%u\t%u\n", acl->AclRevision, acl->AclSize, acl->AceCount);
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace))
      break;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    char* sid = nullptr;
    ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &sid);
    std::printf("ACE\t%u\t%u\t0x%lX\t%s\n", allowed->Header.AceType, allowed->Header.AceFlags,
                static_cast<unsigned long>(allowed->Mask), sid ? sid : "?");
    LocalFree(sid);
  }
  return 0;
}

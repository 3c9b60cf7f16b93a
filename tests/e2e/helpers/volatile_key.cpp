// volatile_key: creates a volatile key below HKEY_LOCAL_MACHINE.
//
//   volatile_key.exe <key below HKLM>
//
// Windows refuses to create a lasting key below a volatile one (error 1021),
// and Wine refuses no key creation for its access list, so a volatile parent
// is how a program is shown a key that it cannot create. The key is gone
// when the prefix's wineserver ends. Exit code: the error of
// RegCreateKeyExA, 0 on success.

#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2)
    return ERROR_BAD_ARGUMENTS;
  HKEY key = nullptr;
  const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr, REG_OPTION_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS)
    RegCloseKey(key);
  return static_cast<int>(status);
}

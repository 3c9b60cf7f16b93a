// filelock: holds a file open with no sharing at all, so that other
// processes can neither read nor write it, for as long as a marker exists.
// With "read" it shares reading only, as a host holds a file it reads.
//
//   filelock.exe <file> <marker> [read]
//
// Creates <marker> once the file is open, then keeps the file open until
// someone deletes <marker>. Exit code 0, or 1 when the file cannot be opened
// (no marker is created then). Share modes live in the wineserver, so only a
// Windows process can set up such a lock.

#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && lstrcmpA(argv[3], "read") == 0))
    return 2;
  const DWORD share = argc == 4 ? FILE_SHARE_READ : 0;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 1;
  HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE)
    return 1;
  CloseHandle(marker);
  // A minute at most, so that a test that dies leaves no lock behind.
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);
  CloseHandle(file);
  return 0;
}

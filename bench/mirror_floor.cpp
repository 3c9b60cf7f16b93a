// mirror_floor: the floor that Corvenna's mirror is measured against. It
// mirrors a source tree into a destination making only the calls Corvenna
// makes per folder and per file, with nothing around them:
//
//   mirror_floor SOURCE DESTINATION          the current per-file calls
//   mirror_floor --both-open SOURCE DESTINATION
//                                            the earlier ones: both files
//                                            opened, both times by handle
//
// Per folder: FindFirstFileA/FindNextFileA on "*.*"; per sub-folder _access,
// then _mkdir when it is missing. Per file (current calls): the installed
// file is opened for reading; if it opened, its last-write time is read by
// path while the handle is held, then it is closed; the pack file's time is
// the listing's. The file is copied when the installed one did not open or
// is not newer; before copying over an existing file its read-only flag is
// cleared (skipped when the open failed because there is no file).
//
// Exit code 0, or 3 when a folder could not be created, 4 when a file could
// not be copied (the latest failure wins, as in Corvenna).

#include <direct.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool bothOpen = false;
int lastFailure = 0;

HANDLE OpenForTime(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_ARCHIVE, nullptr);
}

bool InstalledIsNewer(const FILETIME& installed, const FILETIME& pack) {
  return CompareFileTime(&installed, &pack) > 0;
}

// Current calls. Sets installedExists to false only when the open said so.
bool ShouldCopy(const std::string& installed, const FILETIME& packTime, bool& installedExists) {
  installedExists = true;
  HANDLE file = OpenForTime(installed);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    installedExists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return true;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  const BOOL read = GetFileAttributesExA(installed.c_str(), GetFileExInfoStandard, &data);
  CloseHandle(file);
  if (!read)
    return false;
  return !InstalledIsNewer(data.ftLastWriteTime, packTime);
}

// Earlier calls: both files opened, both times read by handle.
bool ShouldCopyBothOpen(const std::string& installed, const std::string& pack) {
  HANDLE destination = OpenForTime(installed);
  if (destination == INVALID_HANDLE_VALUE)
    return true;
  HANDLE source = OpenForTime(pack);
  FILETIME installedTime, packTime;
  const BOOL readInstalled = GetFileTime(destination, nullptr, nullptr, &installedTime);
  const BOOL readPack =
      source != INVALID_HANDLE_VALUE && GetFileTime(source, nullptr, nullptr, &packTime);
  if (source != INVALID_HANDLE_VALUE)
    CloseHandle(source);
  CloseHandle(destination);
  if (!readInstalled)
    return false;
  if (!readPack)
    return true;
  return !InstalledIsNewer(installedTime, packTime);
}

bool CopyOver(const std::string& pack, const std::string& installed, bool installedExists) {
  if (installedExists) {
    const DWORD attributes = GetFileAttributesA(installed.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesA(installed.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return CopyFileA(pack.c_str(), installed.c_str(), FALSE) != 0;
}

void WithSeparator(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/'))
    path += '\\';
}

void MirrorFolder(std::string source, std::string destination) {
  WithSeparator(source);
  WithSeparator(destination);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((source + "*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    const char* name = entry.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
      continue;
    const std::string from = source + name;
    const std::string to = destination + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (_access(to.c_str(), 0) != 0 && _mkdir(to.c_str()) != 0) {
        lastFailure = 3;
        break;
      }
      MirrorFolder(from, to);
      continue;
    }
    bool installedExists = true;
    const bool copy = bothOpen ? ShouldCopyBothOpen(to, from)
                               : ShouldCopy(to, entry.ftLastWriteTime, installedExists);
    if (copy && !CopyOver(from, to, installedExists)) {
      lastFailure = 4;
      break;
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--both-open") == 0) {
    bothOpen = true;
    first = 2;
  }
  if (argc - first != 2) {
    std::fputs("usage: mirror_floor [--both-open] SOURCE DESTINATION\n", stderr);
    return 2;
  }
  MirrorFolder(argv[first], argv[first + 1]);
  return lastFailure;
}

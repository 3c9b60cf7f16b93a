// hiddenstation: runs a program on a window station of its own, which no
// one can see (WSF_VISIBLE clear), as a service's or a system account's
// programs run; a message box there has no one to answer it.
//
//   hiddenstation.exe <seconds> <program> [arguments...]
//
// Waits at most <seconds> for the program and ends with its exit code; ends
// it and exits with 259 (still active) when it is still running then. The
// program's standard output and error are this one's.

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// The command line after the first two arguments, as this one was given.
std::string ProgramCommandLine() {
  const char* line = GetCommandLineA();
  for (int skipped = 0; skipped < 2; ++skipped) {
    bool quoted = false;
    while (*line == ' ' || *line == '\t')
      ++line;
    while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
      if (*line == '"')
        quoted = !quoted;
      ++line;
    }
  }
  while (*line == ' ' || *line == '\t')
    ++line;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  const DWORD seconds = static_cast<DWORD>(std::atoi(argv[1]));
  HWINSTA station = CreateWindowStationA("e2e-unseen", 0, WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr)
    return 3;
  HWINSTA own = GetProcessWindowStation();
  SetProcessWindowStation(station);
  HDESK desktop = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  if (desktop == nullptr)
    return 3;

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  char desktopName[] = "e2e-unseen\\Default";
  startup.lpDesktop = desktopName;
  PROCESS_INFORMATION process = {};
  std::string commandLine = ProgramCommandLine();
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 4;
  }
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, STILL_ACTIVE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// recorder: a stand-in for a program that another program starts. It
// appends one line to a record file and exits with a chosen code.
//
// Copies may carry any name; each copy reads "<own name without
// extension>.cfg" beside itself, lines of key=value in the ANSI code page:
//   exitcode=<decimal>   default 0
//   record=<path>        default "<own name without extension>.log" beside it
// A missing cfg gives both defaults, so a copy without one records and
// succeeds.
//
// Record line: command line<TAB>current folder<TAB>show state<LF>, the first
// two as the ANSI bytes that GetCommandLineA and GetCurrentDirectoryA give,
// with backslash, line feed, carriage return and tab written as \\ \n \r
// \t; the show state is the wShowWindow its starter asked for in decimal,
// or "-" where it asked for none.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "report_escape.h"

namespace {

std::string Trimmed(std::string s) {
  const char* space = " \t\r\n";
  s.erase(s.find_last_not_of(space) + 1);
  s.erase(0, s.find_first_not_of(space));
  return s;
}

// The own path without its extension. The dot is searched after the last
// backslash only, walking by characters so that a double-byte character
// whose second byte is 0x5C does not count as a separator.
std::string OwnStem() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* name = path;
  for (char* p = path; *p; p = CharNextA(p)) {
    if (*p == '\\')
      name = p + 1;
  }
  char* dot = nullptr;
  for (char* p = name; *p; p = CharNextA(p)) {
    if (*p == '.')
      dot = p;
  }
  if (dot)
    *dot = '\0';
  return path;
}

}  // namespace

int main() {
  std::string stem = OwnStem();
  std::string record = stem + ".log";
  int exit_code = 0;

  if (FILE* cfg = fopen((stem + ".cfg").c_str(), "rb")) {
    char line[1024];
    while (fgets(line, sizeof line, cfg)) {
      std::string text = Trimmed(line);
      size_t eq = text.find('=');
      if (eq == std::string::npos)
        continue;
      std::string key = Trimmed(text.substr(0, eq));
      std::string value = Trimmed(text.substr(eq + 1));
      if (key == "exitcode")
        exit_code = static_cast<int>(strtoul(value.c_str(), nullptr, 10));
      else if (key == "record")
        record = value;
    }
    fclose(cfg);
  }

  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, cwd);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                               ? std::to_string(startup.wShowWindow)
                               : std::string("-");
  std::string entry = EscapeField(GetCommandLineA()) + "\t" + EscapeField(cwd) + "\t" + show + "\n";
  if (FILE* out = fopen(record.c_str(), "ab")) {
    fwrite(entry.data(), 1, entry.size(), out);
    fclose(out);
  }
  return exit_code;
}

// Windows' rules for the names of files and of programs on a command line,
// shared by the model and the what-if platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/mbcs_text.h"

namespace platform {

// Whether the path holds a character no file or folder name can hold. A name
// the code page cannot hold comes out of a listing with "?" in it, and the
// real calls refuse it (ERROR_INVALID_NAME). The scan goes by characters: in
// Shift_JIS a trail byte may have the value of '|'.
inline bool HoldsCharacterNoNameHolds(const text::CodePage& cp, std::string_view path) {
  for (std::size_t pos = 0; pos < path.size(); pos += cp.CharLength(path, pos)) {
    if (cp.CharLength(path, pos) == 1 &&
        std::string_view("*?\"<>|").find(path[pos]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The types the shell starts on every Windows, and under Wine: programs,
// batch files, installer packages, and VBScript in Windows Script Host, whose
// WScript.Quit code is the exit code. A type without a program registered
// for it (.js under Wine) fails with ERROR_BAD_EXE_FORMAT (193); .ps1 opens
// an editor.
inline constexpr const char* kShellStartedTypes[] = {".exe", ".com", ".bat",
                                                     ".cmd", ".msi", ".vbs"};

// Whether the shell starts a file by its name's extension, one of
// kShellStartedTypes; any other file fails with ERROR_BAD_EXE_FORMAT (193).
inline bool ShellStartsByName(std::string_view fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos || fileName.find_first_of("\\/", dot) != std::string_view::npos)
    return false;
  std::string extension(fileName.substr(dot));
  for (char& c : extension)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const char* runnable : kShellStartedTypes) {
    if (extension == runnable)
      return true;
  }
  return false;
}

// The program a command line starts: its first argument, quoted or not.
inline std::string ProgramOfCommandLine(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::size_t close = commandLine.find('"', 1);
    return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace platform

// Windows' rules for the names of files and of programs on a command line,
// shared by the model and the what-if platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_constants.h"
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

// How long a path the ANSI file calls take: they convert it into a buffer
// of MAX_PATH UTF-16 characters with its terminator, refusing a longer one with
// ERROR_FILENAME_EXCED_RANGE (206); the source of a copy goes into a buffer
// one character longer.
enum class PathLimit {
  kMaxPath,     // at most 259 characters
  kCopySource,  // at most 260
};

// The error an ANSI file call gives for the path before it looks at the
// machine: a path too long, or a name no file can have (123); 0 for none.
inline std::uint32_t RefusedPathError(const text::CodePage& cp, std::string_view path,
                                      PathLimit limit = PathLimit::kMaxPath) {
  const std::size_t longest = limit == PathLimit::kMaxPath ? win::kMaxPath - 1 : win::kMaxPath;
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < path.size(); pos += cp.CharLength(path, pos))
    ++characters;
  if (characters > longest)
    return win::kErrorFilenameExcedRange;
  if (HoldsCharacterNoNameHolds(cp, path))
    return win::kErrorInvalidName;
  return 0;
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

// The exit code of cmd.exe for a command it does not find.
inline constexpr std::uint32_t kCmdCommandNotFound = 9009;

// The file the shell looks for when the name it is given holds a quote:
// the name before its first quote, blanks at its end dropped, where only
// blanks and quoted text follow ("tool.exe\"" and "run.cmd \"C:\x\"", as
// Wine's shell takes them); empty where the name is no file's. A batch
// file found so is started through cmd.exe, which looks for the whole name
// and ends with kCmdCommandNotFound.
inline std::string FileBeforeQuote(std::string_view name) {
  const std::size_t quote = name.find('"');
  if (quote == std::string_view::npos)
    return std::string(name);
  bool quoted = false;
  for (std::size_t pos = quote; pos < name.size(); ++pos) {
    if (name[pos] == '"')
      quoted = !quoted;
    else if (!quoted && name[pos] != ' ')
      return std::string();
  }
  std::string_view file = name.substr(0, quote);
  while (!file.empty() && file.back() == ' ')
    file.remove_suffix(1);
  if (file.empty() || file.back() == '\\' || file.back() == '/')
    return std::string();
  return std::string(file);
}

// Whether the shell starts the file through cmd.exe (.bat, .cmd).
inline bool IsBatchFileName(std::string_view fileName) {
  if (fileName.size() < 4)
    return false;
  std::string extension(fileName.substr(fileName.size() - 4));
  for (char& c : extension)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return extension == ".bat" || extension == ".cmd";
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

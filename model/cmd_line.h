// What cmd.exe makes of the line the shell gives it for a batch file,
// ""C:\...\run.cmd" parameters": %NAME% of a defined variable expanded
// everywhere, quotes included; then, outside quotes, ^ escapes the next
// character, | pipes, & && || separate commands and < > >> redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/mbcs_text.h"

namespace model {

// The value of an environment variable, or nothing where it is not defined.
using CmdVariables = std::function<std::optional<std::string>(const std::string& name)>;

// A variable every Windows system defines, names compared without regard
// to case: the system's own (OS, SystemRoot, ProgramFiles, TEMP, ...) and
// cmd.exe's dynamic ones (CD, DATE, RANDOM, ERRORLEVEL, ...). The values
// are those of a typical system; where a value varies, it is a stand-in.
std::optional<std::string> DefaultCmdVariable(const std::string& name);

// One thing in the line that cmd.exe reads otherwise than as plain text.
struct CmdSpecial {
  enum class Kind {
    kPipe,       // | : the output goes into the next command
    kSeparator,  // & && || : another command follows
    kRedirect,   // < > >> : a file is read or written instead
    kEscape,     // ^ : the next character is taken as it is, the ^ is gone
    kVariable,   // %NAME% of a defined variable: replaced by its value
  };
  Kind kind;
  std::string text;   // as written: "|", "&&", ">", "%OS%"
  std::string value;  // kVariable: its value; kRedirect: the file; kEscape: what it escapes
};

// One command of the line: its words as written, less its redirections.
struct CmdCommand {
  std::string text;                // after expansion, escapes and redirections taken out
  std::vector<std::string> words;  // split at blanks outside quotes, quotes kept
  std::vector<std::pair<std::string, std::string>> redirections;  // ("<", file), (">", file)
};

// The commands in order, and how each one after the first is joined to
// the one before it ("|", "&", "&&", "||").
struct CmdLine {
  std::vector<CmdCommand> commands;
  std::vector<std::string> joins;  // joins[i] stands before commands[i + 1]
  std::vector<CmdSpecial> specials;
};

// `line` as cmd.exe /c takes it, its outer quotes removed; the scan goes
// by characters of the code page.
CmdLine ParseCmdLine(const text::CodePage& cp, const std::string& line,
                     const CmdVariables& variables);

// Only the %NAME% expansion, which applies inside quotes too.
std::string ExpandCmdVariables(const text::CodePage& cp, const std::string& text,
                               const CmdVariables& variables,
                               std::vector<CmdSpecial>* expanded = nullptr);

// Whether cmd.exe runs the word as a command of its own (echo, set, exit, ...).
bool IsCmdInternalCommand(const std::string& word);

// The exit code of the line, given the exit code of each command: | gives
// the right side's, & the later one's, && runs the next only after 0, || only
// after another code.
std::uint32_t CmdLineExitCode(const CmdLine& line,
                              const std::function<std::uint32_t(const CmdCommand&)>& run);

}  // namespace model

// What /? shows and what the documents' tables of switches and exit codes
// hold, written from the one list of switches and each program's list of
// exit codes.
#pragma once

#include <string>

#include "run/exit_code_list.h"

namespace run {

// The exit codes the shared run gives before the program's own run: a
// command line it refuses, and /?.
extern const ExitCodeEntry kInvalidCommandLine;
extern const ExitCodeEntry kHelpShown;

// What /? says beside the switches: the program's own arguments and exit
// codes (the shared ones follow them).
struct UsageOfProgram {
  const char* name;
  const char* version;
  const char* arguments;       // "" where it takes none
  const char* argumentsCp932;  // the same in Japanese, in code page 932
  ExitCodeList exitCodes;
};

// The text of /?: the command line, each switch the program takes with its
// line, then every exit code with its result's name, in Japanese (code page
// 932) or English. Lines end with CR LF.
std::string UsageText(const UsageOfProgram& program, bool japanese);

// The switches `program` takes as /? writes them, joined by ", ":
// "/qn, /log[=<file>], ...".
std::string SwitchForms(const std::string& program);

// The Markdown table of the switches of both programs, one row a switch,
// each line ended with LF.
std::string SwitchTableMarkdown();

// The Markdown table of a program's exit codes and the shared ones: code,
// result name, meaning and message, one row an exit code, each line ended
// with LF.
std::string ExitTableMarkdown(ExitCodeList exitCodes);

}  // namespace run

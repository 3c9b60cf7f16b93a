// What /? shows and what the documents' tables of switches and exit codes
// hold, written from the one list of switches and each program's list of
// exit codes.
#pragma once

#include <string>

#include "run/exit_code_list.h"

namespace run {

// The text of /?: the command line, each switch the program takes with its
// line, then every exit code with its result's name. Lines end with CR LF.
std::string UsageText(const std::string& program, const std::string& version,
                      const std::string& arguments, ExitCodeList exitCodes);

// The switches `program` takes as /? writes them, joined by ", ":
// "/qn, /log[=<file>], ...".
std::string SwitchForms(const std::string& program);

// The Markdown table of the switches of both programs, one row a switch,
// each line ended with LF.
std::string SwitchTableMarkdown();

// The Markdown table of a program's exit codes: code, result name, meaning
// and message, one row an exit code, each line ended with LF.
std::string ExitTableMarkdown(ExitCodeList exitCodes);

}  // namespace run

// What /? shows and what the documents' table of switches holds, both
// written from the one list of switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

// One exit code of a program, with a few words on it.
struct ExitCodeHelp {
  std::int32_t code;
  const char* meaning;
};

// The text of /?: the command line, each switch the program takes with its
// line, then every exit code with its result's name. Lines end with CR LF.
std::string UsageText(const std::string& program, const std::string& version,
                      const std::string& arguments, const std::vector<ExitCodeHelp>& exitCodes,
                      const char* (*resultName)(std::int32_t result));

// The Markdown table of the switches of both programs, one row a switch,
// each line ended with LF.
std::string SwitchTableMarkdown();

}  // namespace run

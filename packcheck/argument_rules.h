// The programs' command line as --args gives it: the switches both programs
// take out first (by their own code), then what is left for the program.
#pragma once

#include <string>
#include <vector>

#include "packcheck/findings.h"
#include "run/run_switches.h"

namespace packcheck {

struct ProgramArguments {
  run::RunSwitches switches;
  std::vector<std::string> rest;  // without the program's name
};

// As the programs split them: the switches of the switch list leave the
// list, matched without regard to case.
ProgramArguments TakeSwitches(const std::vector<std::string>& args);

// Ambrel takes "/q" (exactly) beside the shared switches and ignores
// everything else; a switch of another setup builder is reported.
void CheckAmbrelArguments(const ProgramArguments& args, Findings& findings);

// The shared switches' own mistakes (/restartexitcode=-1), for both programs.
void CheckSwitches(const ProgramArguments& args, Findings& findings);

}  // namespace packcheck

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
  bool corvenna = false;          // Corvenna's line: its copy's switches are taken too
};

// As the programs split them: the switches of the one list leave it,
// matched without regard to case; Corvenna's (`corvenna`) also takes the
// switches of its copy (/replaceatrestart, /transacted).
ProgramArguments TakeSwitches(const std::vector<std::string>& args, bool corvenna);

// A switch of the one list that only Ambrel takes (/q, in any case).
bool IsAmbrelsOwnSwitch(const std::string& arg);

// Ambrel takes "/q" (exactly) beside the shared switches and ignores
// everything else; a switch of another setup builder is reported.
void CheckAmbrelArguments(const ProgramArguments& args, Findings& findings);

// The shared switches' own mistakes (/restartexitcode=-1), for both programs,
// and, on Corvenna's line, a switch of the list that only Ambrel takes.
void CheckSwitches(const ProgramArguments& args, Findings& findings);

}  // namespace packcheck

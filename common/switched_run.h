// How every run of both programs begins: the shared switches leave the
// argument list, the log they ask for opens with its header, and a what-if
// run gets its platform over the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/run_log.h"
#include "common/run_switches.h"

namespace common {

struct ProgramIdentity {
  const char* name;
  const char* version;
  // The what-if run's first statement: what it takes to succeed.
  const char* whatIfAssumption;
};

// The program's own run, given its arguments without the shared switches.
using ProgramRun = std::function<std::int32_t(Platform& os, const std::vector<std::string>& args,
                                              const RunSwitches& switches, RunLog& log)>;

// Its result is the program's exit code.
std::int32_t RunWithSwitches(Platform& os, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run);

}  // namespace common

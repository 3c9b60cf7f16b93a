// How every run of both programs begins and ends: the shared switches leave
// the argument list, the log they ask for opens with its header, a what-if
// run gets its platform over the real one, a run that nobody can see shows
// no box, and the result line closes the log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/exit_code_list.h"
#include "run/package_digest.h"
#include "run/run_log.h"
#include "run/run_switches.h"
#include "run/switch_help.h"

namespace run {

struct ProgramIdentity {
  const char* name;
  const char* version;
  // The what-if run's first statement: what it takes to succeed.
  const char* whatIfAssumption;
  // Whether it takes the switches of a payload copy (/replaceatrestart,
  // /transacted).
  bool copiesPayload = false;
  // The exit code of a successful run that needs a restart where
  // /restartexitcode names none; nothing: the run's own result stands.
  std::optional<std::int32_t> restartExitCode;
  // What /? shows beside the switches: the program's own arguments.
  const char* arguments;
  // Every exit code with its result's name, for /? and the result line.
  ExitCodeList exitCodes;
  // The result of a /verify run that finds a file of the package missing
  // or different.
  std::int32_t notInPlaceResult = 10;
  // The files whose digest names the package's receipt (/receipt).
  PackageContents packageContents;
};

// How the program's own run ended.
struct ProgramOutcome {
  std::int32_t result = 0;  // from the program's table; 0 is success
  // A step ended with 3010: the machine must restart for it.
  bool restartRequired = false;
  // A step ended with 1641: it started the restart itself.
  bool restartStarted = false;
};

// The program's own run, given its arguments without the shared switches.
using ProgramRun =
    std::function<ProgramOutcome(platform::Platform& os, const std::vector<std::string>& args,
                                 const RunSwitches& switches, RunLog& log)>;

// Its result is the program's exit code. /? (or /help) shows the switches
// and the exit codes, and ends with 0 without running the program.
std::int32_t RunWithSwitches(platform::Platform& os, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run);

}  // namespace run

/*
 * Strips the shared switches from the arguments, sets up the log and starts the program's run, on
 * the real platform or on a planning one laid over it.
 */
#include "common/switched_run.h"

#include <utility>

#include "common/what_if_platform.h"

namespace common {

std::int32_t RunWithSwitches(Platform& os, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run) {
  const RunSwitches switches = TakeRunSwitches(args);
  RunLog log(os);
  if (switches.logFile)
    log.OpenFile(*switches.logFile);
  if (switches.whatIf)
    log.EchoToStandardOutput();
  log.WriteHeader(program.name, program.version);
  if (!switches.whatIf)
    return run(os, args, switches, log);

  log.Write(program.whatIfAssumption);
  // The log keeps the real platform, so its file is written even in a what-if run.
  WhatIfPlatform whatIf(os, log);
  return run(whatIf, args, switches, log);
}

}  // namespace common

#include "run/switched_run.h"

#include <utility>

#include "platform/win_constants.h"
#include "run/result_line.h"
#include "whatif/what_if_platform.h"

namespace common {
namespace {

// A service's or a system account's window station has a screen nobody
// sees: a box there waits for ever. Where the station cannot be asked, the
// run is as it always was.
bool WindowStationIsVisible(Platform& os) {
  const WindowStationHandle station = os.GetProcessWindowStation();
  if (station == WindowStationHandle{})
    return true;
  const ErrorOr<std::uint32_t> flags = os.GetUserObjectInformationA(station);
  return !flags || (*flags & win::kWsfVisible) != 0;
}

// One line on standard error, since there is no log to say it in.
void ReportUnopenedLog(Platform& os, const std::string& path, std::uint32_t error) {
  const ErrorOr<std::string> text = os.FormatMessageA(error);
  std::string line =
      "The log " + Quoted(path) + " cannot be opened: error " + std::to_string(error);
  if (text && !text->empty())
    line += " (" + *text + ")";
  os.WriteStderr(line + "\r\n");
}

void NoteIgnoredSwitches(const RunSwitches& switches, RunLog& log) {
  for (const RunSwitches::Malformed& ignored : switches.malformed)
    log.Write("Ignored " + Quoted(ignored.arg) + ": " + ignored.rule);
}

// The restart a successful run asks for, as the exit code the switch names.
std::int32_t FinalExitCode(const ProgramOutcome& outcome, const RunSwitches& switches,
                           const ProgramIdentity& program, RunLog& log) {
  if (outcome.result != 0 || !outcome.restartRequired)
    return outcome.result;
  if (switches.restartExitCode) {
    log.Write("A restart is required: exit code " + std::to_string(*switches.restartExitCode) +
              ", as /restartexitcode asks");
    return *switches.restartExitCode;
  }
  if (!program.restartExitCode)
    return outcome.result;
  log.Write("A restart is required: exit code " + std::to_string(*program.restartExitCode));
  return *program.restartExitCode;
}

}  // namespace

std::int32_t RunWithSwitches(Platform& os, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run) {
  RunSwitches switches = TakeRunSwitches(args, program.copiesPayload);
  RunLog log(os);
  if (switches.logFile) {
    const Status opened = log.OpenFile(*switches.logFile);
    if (!opened)
      ReportUnopenedLog(os, *switches.logFile, opened.error());
  }
  if (switches.whatIf)
    log.EchoToStandardOutput();
  const bool unseen = !switches.noMessageBoxes && !switches.whatIf && !WindowStationIsVisible(os);
  if (unseen)
    switches.noMessageBoxes = true;
  if (switches.noMessageBoxes)
    log.ResultToStandardOutput();
  log.WriteHeader(program.name, program.version);
  if (unseen)
    log.Write("The window station is not visible: no message box, as with /qn");
  NoteIgnoredSwitches(switches, log);

  RunResult result;
  ProgramOutcome outcome;
  if (!switches.whatIf) {
    outcome = run(os, args, switches, log);
  } else {
    log.Write(program.whatIfAssumption);
    WhatIfPlatform whatIf(os, log);
    outcome = run(whatIf, args, switches, log);
    result.changes = whatIf.changes();
  }
  result.exitCode = FinalExitCode(outcome, switches, program, log);
  result.name = program.resultName(outcome.result);
  result.restart = outcome.restartRequired || outcome.restartStarted;
  if (outcome.result != 0)
    result.cause = log.cause();
  log.WriteResult(ResultLine(result));
  return result.exitCode;
}

}  // namespace common

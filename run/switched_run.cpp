#include "run/switched_run.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/win_constants.h"
#include "run/framework.h"
#include "run/result_line.h"
#include "run/stdout_lines.h"
#include "whatif/what_if_platform.h"

namespace run {
namespace {

// A service's or a system account's window station has a screen nobody
// sees: a box there waits for ever. Where the station cannot be asked, the
// run is as it always was.
bool WindowStationIsVisible(platform::Platform& os) {
  const platform::WindowStationHandle station = os.GetProcessWindowStation();
  if (station == platform::WindowStationHandle{})
    return true;
  const platform::ErrorOr<std::uint32_t> flags = os.GetUserObjectInformationA(station);
  return !flags || (*flags & win::kWsfVisible) != 0;
}

// One line on standard error, since there is no log to say it in.
void ReportUnopenedLog(platform::Platform& os, const std::string& path, std::uint32_t error) {
  const platform::ErrorOr<std::string> text = os.FormatMessageA(error);
  std::string line =
      "The log " + text::Quoted(path) + " cannot be opened: error " + std::to_string(error);
  if (text && !text->empty())
    line += " (" + *text + ")";
  os.WriteStderr(line + "\r\n");
}

void NoteIgnoredSwitches(const RunSwitches& switches, RunLog& log) {
  for (const RunSwitches::Malformed& ignored : switches.malformed)
    log.Write("Ignored " + text::Quoted(ignored.arg) + ": " + ignored.rule);
}

// The switches and the exit codes, on standard output and, where someone can
// see one, in a box.
void ShowUsage(platform::Platform& os, const ProgramIdentity& program, bool showBox) {
  const std::string text =
      UsageText(program.name, program.version, program.arguments, program.exitCodes);
  os.WriteStdout(text);
  if (!showBox)
    return;
  Framework app(os);
  (void)app.AfxWinInit(os.GetModuleHandleA(), os.GetCommandLineA(), 0);
  app.AfxMessageBox(text, win::kMbOk | win::kMbIconInformation);
}

// %TEMP%\<Program>-<yyyyMMdd-HHmmss>-<pid>.log: a new name for every run.
platform::ErrorOr<std::string> TempLogPath(platform::Platform& os, const std::string& program) {
  platform::ErrorOr<std::string> folder = os.GetTempPathA();
  if (!folder)
    return folder;
  const platform::LocalTime t = os.GetLocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return *folder + program + "-" + stamp + "-" + std::to_string(os.GetCurrentProcessId()) + ".log";
}

// The log the switches ask for; a /log without a name says on standard
// output where its file is.
void OpenLog(platform::Platform& os, const RunSwitches& switches, const std::string& program,
             RunLog& log) {
  std::optional<std::string> path = switches.logFile;
  if (switches.logToTemp) {
    const platform::ErrorOr<std::string> temp = TempLogPath(os, program);
    if (!temp) {
      ReportUnopenedLog(os, "%TEMP%", temp.error());
      return;
    }
    path = *temp;
  }
  if (!path)
    return;
  const platform::Status opened = log.OpenFile(*path);
  if (!opened)
    ReportUnopenedLog(os, *path, opened.error());
  else if (switches.logToTemp)
    os.WriteStdout("Log: " + *path + "\r\n");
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

std::int32_t RunWithSwitches(platform::Platform& realOs, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run) {
  RunSwitches switches = TakeRunSwitches(args, program.copiesPayload);
  if (switches.help) {
    ShowUsage(realOs, program, !switches.noMessageBoxes && WindowStationIsVisible(realOs));
    return 0;
  }
  StdoutLines os(realOs);
  RunLog log(os);
  OpenLog(os, switches, program.name, log);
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
    whatif::WhatIfPlatform whatIf(os, log);
    outcome = run(whatIf, args, switches, log);
    result.changes = whatIf.changes();
  }
  result.exitCode = FinalExitCode(outcome, switches, program, log);
  result.name = ExitCodeName(program.exitCodes, outcome.result);
  result.restart = outcome.restartRequired || outcome.restartStarted;
  if (outcome.result != 0)
    result.cause = log.cause();
  // Whatever the run wrote last, the result line starts a line of its own.
  if (switches.noMessageBoxes || switches.whatIf)
    os.EndOpenLine();
  log.WriteResult(ResultLine(os.GetAnsiCodePage(), result));
  return result.exitCode;
}

}  // namespace run

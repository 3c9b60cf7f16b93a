#include "run/switched_run.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/win_constants.h"
#include "run/framework.h"
#include "run/install_receipt.h"
#include "run/result_line.h"
#include "run/run_record.h"
#include "run/run_report.h"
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

// One line on standard error, since there is no log to say it in: the
// Windows error, or what stands at the path in place of a plain file.
void ReportUnopenedLog(platform::Platform& os, const std::string& path, std::uint32_t error,
                       const std::string& refusal = std::string()) {
  std::string line = "The log " + text::Quoted(path) + " cannot be opened: ";
  if (!refusal.empty()) {
    line += refusal;
  } else {
    line += "error " + std::to_string(error);
    const platform::ErrorOr<std::string> text = os.FormatMessageA(error);
    if (text && !text->empty())
      line += " (" + *text + ")";
  }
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

// A new file in %TEMP%, never one that is there: its name can be guessed,
// and someone may have planted a link there. Where the name is taken,
// "-2", "-3", ... before ".log".
void OpenNewTempLog(platform::Platform& os, const std::string& program, RunLog& log) {
  constexpr int kNames = 9;
  const platform::ErrorOr<std::string> temp = TempLogPath(os, program);
  if (!temp) {
    ReportUnopenedLog(os, "%TEMP%", temp.error());
    return;
  }
  const std::string stem = temp->substr(0, temp->size() - 4);
  std::uint32_t error = 0;
  for (int number = 1; number <= kNames; ++number) {
    const std::string path = number == 1 ? *temp : stem + "-" + std::to_string(number) + ".log";
    const platform::Status opened = log.OpenFile(path, RunLog::Opening::kNew);
    if (opened) {
      os.WriteStdout("Log: " + path + "\r\n");
      return;
    }
    error = opened.error();
    if (error != win::kErrorFileExists && error != win::kErrorAlreadyExists) {
      ReportUnopenedLog(os, path, error);
      return;
    }
  }
  ReportUnopenedLog(os, *temp, error);
}

// The log the switches ask for; a /log without a name says on standard
// output where its file is.
void OpenLog(platform::Platform& os, const RunSwitches& switches, const std::string& program,
             RunLog& log) {
  if (switches.logToTemp) {
    OpenNewTempLog(os, program, log);
    return;
  }
  if (!switches.logFile)
    return;
  const platform::Status opened = log.OpenFile(*switches.logFile);
  if (!opened)
    ReportUnopenedLog(os, *switches.logFile, opened.error(), log.refusal());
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

// The program's own folder, with its trailing backslash: the package.
platform::ErrorOr<std::string> PackageFolder(platform::Platform& os) {
  platform::ErrorOr<std::string> own = os.GetModuleFileNameNoBestFit(win::kMaxPath);
  if (!own)
    return own;
  return own->substr(0, own->find_last_of('\\') + 1);
}

// A successful real run's receipt, where /receipt asks for it. It changes
// nothing of the outcome: a receipt that cannot be written is said on
// standard error and in the log.
void RecordReceipt(platform::Platform& os, const ProgramIdentity& program, const RunResult& result,
                   RunLog& log) {
  const platform::ErrorOr<std::string> folder = PackageFolder(os);
  platform::ErrorOr<std::string> digest =
      folder ? PackageDigest(os, *folder, program.packageContents)
             : platform::ErrorOr<std::string>(platform::WinError{folder.error()});
  platform::Status written = digest ? platform::Status(platform::Success())
                                    : platform::Status(platform::WinError{digest.error()});
  if (digest) {
    written = WriteReceipt(os,
                           {*digest, program.name, program.version, *folder, result.exitCode,
                            result.name, result.restart},
                           log);
  }
  if (written)
    return;
  const std::string line = "The receipt cannot be written: " + log.ErrorText(written.error());
  log.Write(line);
  os.WriteStderr(line + "\r\n");
}

// What of the package a /verify run found not in place: each in the log,
// the first as the cause of the result.
void JudgeVerifyRun(const std::vector<whatif::PlannedDifference>& differences,
                    const ProgramIdentity& program, ProgramOutcome& outcome, RunLog& log) {
  outcome.restartRequired = false;
  outcome.restartStarted = false;
  if (outcome.result != 0) {
    log.Write("Verified: the run would fail, so nothing of the package is judged");
    return;
  }
  for (const whatif::PlannedDifference& difference : differences) {
    log.Write("Not in place: " + text::Quoted(difference.path) +
              (difference.missing ? " is missing" : " differs from what the package installs"));
  }
  if (differences.empty()) {
    log.Write("Verified: what the package installs is in place");
    return;
  }
  const whatif::PlannedDifference& first = differences.front();
  log.NoteCause(
      text::Quoted(first.path) +
      (first.missing ? " is missing" : " differs from what the package installs") +
      (differences.size() > 1 ? " (and " + std::to_string(differences.size() - 1) + " more)" : ""));
  outcome.result = program.notInPlaceResult;
}

}  // namespace

std::int32_t RunWithSwitches(platform::Platform& realOs, std::vector<std::string> args,
                             const ProgramIdentity& program, const ProgramRun& run) {
  // First of all, as the DLL search is restricted: where Windows has the
  // policy, no junction a non-administrator made leads this run elsewhere.
  const platform::Status trusted = realOs.EnforceRedirectionTrust();
  const std::vector<std::string> given(args.begin() + (args.empty() ? 0 : 1), args.end());
  RunSwitches switches = TakeRunSwitches(args, program.copiesPayload);
  if (switches.help) {
    ShowUsage(realOs, program, !switches.noMessageBoxes && WindowStationIsVisible(realOs));
    return 0;
  }
  StdoutLines os(realOs);
  RunLog log(os);
  OpenLog(os, switches, program.name, log);
  // A verify run is a what-if run that answers with its result line alone.
  if (switches.verify) {
    switches.whatIf = false;
    switches.noMessageBoxes = true;
  }
  if (switches.whatIf)
    log.EchoToStandardOutput();
  const bool unseen = !switches.noMessageBoxes && !switches.whatIf && !WindowStationIsVisible(os);
  if (unseen)
    switches.noMessageBoxes = true;
  if (switches.noMessageBoxes)
    log.ResultToStandardOutput();
  log.WriteHeader(program.name, program.version);
  log.Write(trusted ? std::string("Redirection trust enforced: junctions that non-administrators "
                                  "made are not followed")
                    : "Redirection trust not enforced: " + log.ErrorText(trusted.error()));
  if (unseen)
    log.Write("The window station is not visible: no message box, as with /qn");
  NoteIgnoredSwitches(switches, log);

  // A report is made of what the run did at the seam, below the what-if
  // platform: there only reads come through.
  std::optional<RunRecorder> recorder;
  if (switches.reportFile)
    recorder.emplace(os);
  platform::Platform& seam = recorder ? static_cast<platform::Platform&>(*recorder) : os;

  RunResult result;
  ProgramOutcome outcome;
  if (switches.verify) {
    log.Write(
        "Verify run: every check and read is made, nothing is changed, no command or "
        "updater starts; the run passes where what the package installs is in place");
    whatif::WhatIfPlatform whatIf(seam, log);
    outcome = run(whatIf, args, switches, log);
    JudgeVerifyRun(whatIf.differencesLeft(), program, outcome, log);
  } else if (!switches.whatIf) {
    outcome = run(seam, args, switches, log);
  } else {
    log.Write(program.whatIfAssumption);
    whatif::WhatIfPlatform whatIf(seam, log);
    outcome = run(whatIf, args, switches, log);
    result.changes = whatIf.changes();
  }
  result.exitCode = FinalExitCode(outcome, switches, program, log);
  result.name = ExitCodeName(program.exitCodes, outcome.result);
  result.restart = outcome.restartRequired || outcome.restartStarted;
  if (outcome.result != 0)
    result.cause = log.cause();
  if (switches.receipt && outcome.result == 0 && !switches.whatIf && !switches.verify)
    RecordReceipt(seam, program, result, log);
  else if (switches.receipt)
    log.Write("No receipt: only a real run that succeeds records one");
  // Whatever the run wrote last, the result line starts a line of its own.
  if (switches.noMessageBoxes || switches.whatIf)
    os.EndOpenLine();
  log.WriteResult(ResultLine(os.GetAnsiCodePage(), result));
  if (switches.reportFile) {
    const char* mode = switches.verify ? "verify" : switches.whatIf ? "whatif" : "install";
    const std::string text =
        ReportJson(os, {program.name, program.version, mode, given, result}, *recorder);
    const ReportWritten written = WriteReportFile(os, *switches.reportFile, text);
    if (!written.written)
      os.WriteStderr("The report " + text::Quoted(*switches.reportFile) +
                     " cannot be written: " + written.why + "\r\n");
  }
  return result.exitCode;
}

}  // namespace run

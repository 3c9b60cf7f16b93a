#include "ambrel/setup_driver.h"

#include <cstdint>
#include <string>

#include "ambrel/command_list.h"
#include "ambrel/driver_deployment.h"
#include "ambrel/locale_check.h"
#include "ambrel/product_lookup.h"
#include "ambrel/setup_definition.h"
#include "ambrel/version_check.h"
#include "messages/ambrel_messages.h"
#include "platform/win_constants.h"
#include "program_version.h"
#include "run/console_window.h"
#include "run/framework.h"
#include "run/module_directory.h"
#include "run/package_digest.h"
#include "run/run_log.h"
#include "run/run_switches.h"
#include "run/switched_run.h"

namespace ambrel {
namespace {

// String-table numbers of the five messages.
using messages::kCompletedId;
using messages::kFailedId;
using messages::kLaterVersionId;
using messages::kNoCompatibleVersionId;
using messages::kUnsupportedSystemId;

constexpr char kProgramName[] = "Ambrel";
constexpr char kProgramVersion[] = TARNWICK_VERSION_TEXT;

}  // namespace

ResultMessage ResultMessageFor(SetupResult result) {
  constexpr std::uint32_t kError = win::kMbOk | win::kMbIconError;
  // Tested as unsigned, so negative values fall to the general failure too.
  switch (static_cast<std::uint32_t>(result)) {
    case Completed:
      return {kCompletedId, win::kMbOk | win::kMbIconInformation};
    case LocaleRejected:
      return {kUnsupportedSystemId, kError};
    case ProductNotInstalled:
    case FeatureMismatch:
    case VersionIncompatible:
      return {kNoCompatibleVersionId, kError};
    case LaterVersionInstalled:
      return {kLaterVersionId, kError};
    default:
      return {kFailedId, kError};
  }
}

namespace {

constexpr char kQuietSwitch[] = "/q";

// Only the exact, case-sensitive "/q" counts; args[0] is the program itself.
bool HasQuietSwitch(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kQuietSwitch)
      return true;
  }
  return false;
}

// "/q, /qn, /log[=<file>], ...": every switch Ambrel takes.
std::string SwitchesTaken() {
  std::string names;
  for (const run::RunSwitch& entry : run::RunSwitchList()) {
    if (run::TakesSwitch(entry, kProgramName))
      names += (names.empty() ? "" : ", ") + run::SwitchForm(entry);
  }
  return names;
}

// Switches of other setup programs (/quiet, /S, /l*v x.log) do nothing here;
// the log says so, for the administrator who wonders why a box came.
void NoteIgnoredArguments(const std::vector<std::string>& args, run::RunLog& log) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != kQuietSwitch) {
      log.Write("Ignored the argument " + text::Quoted(args[i]) + ": Ambrel takes " +
                SwitchesTaken());
    }
  }
}

// A LocaleID missing because the whole file could not be read: the cause
// names the file and why. Asked only where a result line tells the cause.
void NoteUnreadableDefinition(platform::Platform& os, const std::string& moduleDirectory,
                              const SetupDefinition& definition, run::RunLog& log) {
  if (definition.LocaleID != kNoLocaleId || !log.reportsCause())
    return;
  if (const std::optional<std::string> why = UnreadableDefinition(os, moduleDirectory, log))
    log.WriteCause(*why + ": every key takes its default, " + log.cause());
}

// From the module folder to the install actions; the commands open their
// windows with `show`.
SetupResult CheckAndInstall(platform::Platform& os, run::RunLog& log, RestartNotice& restart,
                            int show, std::uint32_t lockWaitSeconds) {
  std::string moduleDirectory;
  if (!run::GetModuleDirectory(os, moduleDirectory, log)) {
    return SetupFailed;
  }
  SetupDefinition definition;
  ReadSetupDefinition(os, definition, moduleDirectory, log);

  if (!CheckSystemLocale(os, definition, log)) {
    NoteUnreadableDefinition(os, moduleDirectory, definition, log);
    return LocaleRejected;
  }
  if (!IsProductInstalled(os, definition, log))
    return ProductNotInstalled;
  if (!IsTargetFeatureInstalled(os, definition, log))
    return FeatureMismatch;
  const SetupResult version = CheckInstalledVersion(os, definition, log);
  if (version != Completed)
    return version;

  // Once the checks pass both actions run, whatever the first one gives.
  const bool commandsRan = RunCommandList(os, moduleDirectory, definition, log, &restart, show);
  const bool driverDeployed =
      DeployDriverFile(os, moduleDirectory, definition, log, lockWaitSeconds);
  return (commandsRan && driverDeployed) ? Completed : SetupFailed;
}

void ShowResourceMessage(run::Framework& app, std::uint32_t id, std::uint32_t style) {
  app.AfxMessageBox(app.LoadResourceString(id), style);
}

std::string ResultStatement(SetupResult result) {
  return "Exit code " + std::to_string(static_cast<std::int32_t>(result)) + " (" +
         SetupResultName(result) + ")";
}

// The whole run on the platform given: the real one, or the what-if one.
run::ProgramOutcome Run(platform::Platform& os, const std::vector<std::string>& args,
                        const run::RunSwitches& switches, run::RunLog& log) {
  run::Framework app(os);
  app.RouteMessages(log, !switches.noMessageBoxes && !switches.whatIf);
  bool showSuccess = true;
  SetupResult result;
  RestartNotice restart;

  if (!app.AfxWinInit(os.GetModuleHandleA(), os.GetCommandLineA(), 0)) {
    log.WriteCause("The framework could not start");
    os.WriteStdout(std::string(run::kFrameworkInitFailureText) + "\n");
    result = FrameworkInitFailed;
  } else {
    os.ShowWindow(run::FindOwnConsoleWindow(os), win::kSwHide);
    showSuccess = !HasQuietSwitch(args);
    NoteIgnoredArguments(args, log);
    // Where no box is shown, no command's window is either.
    result = CheckAndInstall(os, log, restart,
                             switches.noMessageBoxes ? win::kSwHide : win::kSwShowNormal,
                             switches.lockWaitSeconds);
  }

  if (result != Completed || showSuccess) {
    const ResultMessage shown = ResultMessageFor(result);
    log.Write(ResultStatement(result) + ", message " + std::to_string(shown.message));
    ShowResourceMessage(app, shown.message, shown.style);
  } else {
    log.Write(ResultStatement(result) + ", no message (/q)");
  }
  return {result, restart.required, restart.started};
}

}  // namespace

SetupResult RunSetup(platform::Platform& os, const std::vector<std::string>& args) {
  const run::ProgramIdentity program{kProgramName,
                                     kProgramVersion,
                                     "What-if run: every check and read is made, nothing is "
                                     "changed; a change the machine shows it would refuse "
                                     "fails, every command counts as ended with 0",
                                     false,
                                     std::nullopt,
                                     "",
                                     kSetupResults,
                                     NotInPlace,
                                     run::AddOnContents()};
  return static_cast<SetupResult>(run::RunWithSwitches(os, args, program, Run));
}

}  // namespace ambrel

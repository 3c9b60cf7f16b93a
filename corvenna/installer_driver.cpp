#include "corvenna/installer_driver.h"

#include <cstdint>

#include "corvenna/installer_settings.h"
#include "corvenna/tree_copy.h"
#include "corvenna/updater_launch.h"
#include "corvenna/vek_key.h"
#include "messages/corvenna_messages.h"
#include "platform/win_constants.h"
#include "program_version.h"
#include "run/console_window.h"
#include "run/framework.h"
#include "run/module_directory.h"
#include "run/package_digest.h"
#include "run/run_log.h"
#include "run/run_switches.h"
#include "run/switched_run.h"
#include "run/system_locale.h"

namespace corvenna {
namespace {

using messages::kCopyFailedText;
using messages::kHostNotInstalledId;
using messages::kLocaleRejectedText;
using messages::kNoWorkDirectoryText;
using messages::kRegistryFailedText;
using messages::kUpdaterFailedText;
constexpr char kPayloadFolder[] = "SRC";

constexpr char kProgramName[] = "Corvenna";
constexpr char kProgramVersion[] = TARNWICK_VERSION_TEXT;

// Steps from the install folder on; `result` is 0 or LocaleNotAccepted here.
// `waiting`: the installed files the pack's replace at the restart.
InstallerResult Install(platform::Platform& os, run::Framework& app, run::RunLog& log,
                        const std::string& moduleDirectory, const InstallerSettings& settings,
                        InstallerResult result, const CopySwitches& switches,
                        std::vector<std::string>& waiting) {
  std::string installPath;
  const InstallPathLookup found = LookUpInstallPath(os, settings.ProductGUID, installPath, log);
  if (found == InstallPathLookup::kNotFound) {
    app.AfxMessageBox(app.LoadResourceString(kHostNotInstalledId), win::kMbOk);
    return HostNotInstalled;
  }
  if (result != Installed)
    return result;
  // The host is there, but its folder has no exact ANSI name to copy into.
  if (found == InstallPathLookup::kNotInCodePage) {
    log.Write("Nothing is copied: the install folder is not known exactly");
    app.AfxMessageBox(kCopyFailedText, win::kMbIconWarning);
    return FolderCreationFailed;
  }

  ModelTreeCopy copy(os, moduleDirectory + kPayloadFolder, installPath, log, switches);
  result = copy.Run();
  waiting = copy.waitingFiles();
  if (result != Installed) {
    app.AfxMessageBox(kCopyFailedText, win::kMbIconWarning);
    return result;
  }

  if (!settings.nordaneOptionUnusable.empty()) {
    log.WriteCause("Nordane_Option " + settings.nordaneOptionUnusable +
                   ": the updater cannot start");
    app.AfxMessageBox(kUpdaterFailedText, win::kMbOk);
    result = LaunchFailed;
  } else if (!StartUpdater(os, installPath, settings.Nordane_Option, log)) {
    app.AfxMessageBox(kUpdaterFailedText, win::kMbOk);
    result = LaunchFailed;
  }
  if (settings.AddVEK != "1")
    log.Write("AddVEK is not \"1\": no key to create");
  if (settings.AddVEK == "1" && !RegisterVekKey(os, settings.ProductGUID, log)) {
    app.AfxMessageBox(kRegistryFailedText, win::kMbOk);
    result = RegistryWriteFailed;
  }
  return result;
}

}  // namespace

bool LocaleAccepted(platform::Platform& os, const std::vector<std::string>& args,
                    run::RunLog& log) {
  if (args.size() < 2) {
    log.Write("No locale arguments: every system locale is accepted");
    return true;
  }
  const std::string systemLocale = run::SystemLocaleText(os);
  std::string candidates;
  for (std::size_t i = 1; i < args.size(); ++i) {
    candidates += (i > 1 ? " " : "") + text::Quoted(args[i]);
    // Switches of other setup programs land here too; none can match.
    if (args[i].find_first_not_of("0123456789") != std::string::npos)
      log.Write(text::Quoted(args[i]) + " is no locale number: no system locale matches it");
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == systemLocale) {
      log.Write("System locale " + systemLocale + " against the arguments " + candidates +
                ": accepted");
      return true;
    }
  }
  log.WriteCause("System locale " + systemLocale + " against the arguments " + candidates +
                 ": refused");
  return false;
}

namespace {

// The run after start-up, on the platform given: the real one, or the what-if one.
InstallerResult InstallWithFramework(platform::Platform& os, run::Framework& app,
                                     const std::vector<std::string>& args, run::RunLog& log,
                                     const CopySwitches& switches,
                                     std::vector<std::string>& waiting) {
  if (!app.AfxWinInit(os.GetModuleHandleA(), os.GetCommandLineA(), 0)) {
    log.WriteCause("The framework could not start");
    os.WriteStdout(std::string(run::kFrameworkInitFailureText) + "\n");
    return FrameworkUnavailable;
  }
  os.ShowWindow(run::FindOwnConsoleWindow(os), win::kSwHide);

  std::string moduleDirectory;
  if (!run::GetModuleDirectory(os, moduleDirectory, log)) {
    os.WriteStdout(kNoWorkDirectoryText);
    return LaunchFailed;
  }
  const InstallerSettings settings = ReadInstallerSettings(os, moduleDirectory, log);

  InstallerResult result = Installed;
  if (!LocaleAccepted(os, args, log)) {
    app.AfxMessageBox(kLocaleRejectedText, win::kMbOk);
    result = LocaleNotAccepted;
  }
  return Install(os, app, log, moduleDirectory, settings, result, switches, waiting);
}

// Only files waiting for the restart (/replaceatrestart) ask for one.
run::ProgramOutcome Run(platform::Platform& os, const std::vector<std::string>& args,
                        const run::RunSwitches& switches, run::RunLog& log) {
  run::Framework app(os);
  app.RouteMessages(log, !switches.noMessageBoxes && !switches.whatIf);
  std::vector<std::string> waiting;
  const InstallerResult result = InstallWithFramework(
      os, app, args, log,
      CopySwitches{switches.replaceAtRestart, switches.transacted, switches.lockWaitSeconds},
      waiting);
  log.Write("Exit code " + std::to_string(static_cast<std::int32_t>(result)) + " (" +
            InstallerResultName(result) + ")");
  const bool restart = result == Installed && !waiting.empty();
  if (restart) {
    for (const std::string& file : waiting)
      log.Write("Waiting for the restart: " + text::Quoted(file));
  }
  return {result, restart};
}

}  // namespace

InstallerResult RunInstaller(platform::Platform& os, const std::vector<std::string>& args) {
  // The shared switches are no locale numbers: they leave the list first.
  const run::ProgramIdentity program{kProgramName,
                                     kProgramVersion,
                                     "What-if run: every check and read is made, nothing is "
                                     "changed; a change the machine shows it would refuse "
                                     "fails, the updater counts as started and ended",
                                     true,
                                     win::kErrorSuccessRebootRequired,
                                     "[locale numbers, such as 1041 1033]",
                                     kInstallerResults,
                                     NotInPlace,
                                     run::LanguagePackContents()};
  return static_cast<InstallerResult>(run::RunWithSwitches(os, args, program, Run));
}

}  // namespace corvenna

#include "packcheck/host_prediction.h"

#include "ambrel/setup_driver.h"
#include "corvenna/installer_driver.h"
#include "corvenna/installer_settings.h"
#include "packcheck/argument_rules.h"
#include "packcheck/host_machine.h"
#include "platform/win_constants.h"

namespace packcheck {

// The programs themselves run on the described host, a machine of the one
// model of Windows: their own order of checks and steps, their own
// switches, their own boxes.
namespace {

// The command line as the C run time hands it to the program: its name, then
// the arguments in the host's code page.
std::vector<std::string> CommandLine(const HostMachine& os, const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> line = {program};
  for (const std::string& arg : args)
    line.push_back(os.AnsiText(arg));
  return line;
}

// A command that ends with 3010 turns a success into the code the switch names.
std::string RestartAssumption(const std::vector<std::string>& args) {
  const run::RunSwitches switches = TakeSwitches(args).switches;
  if (!switches.restartExitCode)
    return std::string();
  return " (one that ends with 3010 makes the exit code " +
         std::to_string(*switches.restartExitCode) + ", as /restartexitcode asks)";
}

}  // namespace

Prediction PredictAmbrel(const PackageFolder& folder, const HostDescription& host,
                         const std::vector<std::string>& args) {
  HostMachine os(host, folder, "Ambrel.exe");
  Prediction prediction;
  prediction.program = "Ambrel";
  const std::int32_t exitCode = ambrel::RunSetup(os, CommandLine(os, "Ambrel.exe", args));
  prediction.exitCode = exitCode;
  prediction.messages = os.ShownMessages();
  const std::optional<std::int32_t> restartCode = TakeSwitches(args).switches.restartExitCode;
  if (exitCode == ambrel::Completed || exitCode == ambrel::SetupFailed ||
      (restartCode && exitCode == *restartCode)) {
    prediction.assumption =
        "every command that starts ends with 0 (a batch file of the package with the code of "
        "its one exit)" +
        RestartAssumption(args) + ", and the host's Prop folder takes the driver file";
  }
  return prediction;
}

Prediction PredictCorvenna(const PackageFolder& folder, const HostDescription& host,
                           const std::vector<std::string>& args) {
  HostMachine os(host, folder, "Corvenna.exe");
  Prediction prediction;
  prediction.program = "Corvenna";
  const corvenna::InstallerResult result =
      corvenna::RunInstaller(os, CommandLine(os, "Corvenna.exe", args));
  prediction.exitCode = result;
  prediction.messages = os.ShownMessages();
  if (result == corvenna::Installed || result == win::kErrorSuccessRebootRequired) {
    // Read again, as a read changes nothing: for the words of the assumption.
    const corvenna::InstallerSettings settings =
        corvenna::ReadInstallerSettings(os, os.moduleDirectory());
    prediction.assumption =
        "the pack's files can be copied into the install folder, Nordane.exe "
        "starts" +
        std::string(settings.AddVEK == "1" ? " and the key Vek can be created" : "") +
        (result == win::kErrorSuccessRebootRequired
             ? "; the files in use wait for the restart, which needs administrator rights"
             : "");
  }
  return prediction;
}

}  // namespace packcheck

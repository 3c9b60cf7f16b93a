#include "packcheck/host_prediction.h"

#include "ambrel/setup_driver.h"
#include "corvenna/installer_driver.h"
#include "corvenna/installer_settings.h"
#include "packcheck/host_machine.h"
#include "platform/win_constants.h"

namespace packcheck {

// The programs themselves run on the described host, a machine of the one
// model of Windows: their own order of checks and steps, their own
// switches, their own boxes.
Prediction PredictAmbrel(const PackageFolder& folder, const HostDescription& host) {
  HostMachine os(host, folder, "Ambrel.exe");
  Prediction prediction;
  prediction.program = "Ambrel";
  const ambrel::SetupResult result = ambrel::RunSetup(os, {"Ambrel.exe"});
  prediction.exitCode = result;
  prediction.messages = os.ShownMessages();
  if (result == ambrel::Completed || result == ambrel::SetupFailed) {
    prediction.assumption =
        "every command that starts ends with 0, and the host's Prop folder takes the driver file";
  }
  return prediction;
}

Prediction PredictCorvenna(const PackageFolder& folder, const HostDescription& host,
                           const std::vector<std::string>& args) {
  HostMachine os(host, folder, "Corvenna.exe");
  Prediction prediction;
  prediction.program = "Corvenna";
  std::vector<std::string> commandLine = {"Corvenna.exe"};
  for (const std::string& arg : args)
    commandLine.push_back(os.AnsiText(arg));
  const corvenna::InstallerResult result = corvenna::RunInstaller(os, commandLine);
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

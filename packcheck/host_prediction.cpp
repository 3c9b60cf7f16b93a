#include "packcheck/host_prediction.h"

#include "ambrel/command_list.h"
#include "ambrel/driver_deployment.h"
#include "ambrel/locale_check.h"
#include "ambrel/product_lookup.h"
#include "ambrel/setup_definition.h"
#include "ambrel/setup_driver.h"
#include "ambrel/version_check.h"
#include "common/run_switches.h"
#include "corvenna/installer_driver.h"
#include "corvenna/installer_settings.h"
#include "packcheck/described_host.h"
#include "packcheck/program_messages.h"

namespace packcheck {
namespace {

// The order of Ambrel's driver: the first check that fails ends the run;
// once they pass, both install actions run.
ambrel::SetupResult AmbrelOutcome(DescribedHost& os) {
  const std::string moduleDirectory = DescribedHost::kModuleDirectory;
  ambrel::SetupDefinition definition;
  ambrel::ReadSetupDefinition(os, definition, moduleDirectory);
  if (!ambrel::CheckSystemLocale(os, definition))
    return ambrel::LocaleRejected;
  if (!ambrel::IsProductInstalled(os, definition))
    return ambrel::ProductNotInstalled;
  if (!ambrel::IsTargetFeatureInstalled(os, definition))
    return ambrel::FeatureMismatch;
  const ambrel::SetupResult version = ambrel::CheckInstalledVersion(os, definition);
  if (version != ambrel::Completed)
    return version;
  const bool commandsRan = ambrel::RunCommandList(os, moduleDirectory, definition);
  const bool driverDeployed = ambrel::DeployDriverFile(os, moduleDirectory, definition);
  return commandsRan && driverDeployed ? ambrel::Completed : ambrel::SetupFailed;
}

}  // namespace

Prediction PredictAmbrel(const PackageFolder& folder, const HostDescription& host) {
  DescribedHost os(host, folder, "Ambrel.exe");
  Prediction prediction;
  prediction.program = "Ambrel";
  const ambrel::SetupResult result = AmbrelOutcome(os);
  prediction.exitCode = result;
  const bool japanese = os.GetThreadUILanguage() == 1041;
  prediction.messages.push_back(AmbrelMessage(ambrel::ResultMessageFor(result).message, japanese));
  if (result == ambrel::Completed || result == ambrel::SetupFailed) {
    prediction.assumption =
        "every command that starts ends with 0, and the host's Prop folder takes the driver file";
  }
  return prediction;
}

Prediction PredictCorvenna(const PackageFolder& folder, const HostDescription& host,
                           const std::vector<std::string>& args) {
  DescribedHost os(host, folder, "Corvenna.exe");
  Prediction prediction;
  prediction.program = "Corvenna";
  std::vector<std::string> commandLine = {"Corvenna.exe"};
  for (const std::string& arg : args)
    commandLine.push_back(os.AnsiText(arg));
  // /log=, /qn and /whatif are no locale numbers to Corvenna either.
  (void)common::TakeRunSwitches(commandLine);

  const corvenna::InstallerSettings settings =
      corvenna::ReadInstallerSettings(os, DescribedHost::kModuleDirectory);
  int result = corvenna::Installed;
  if (!corvenna::LocaleAccepted(os, commandLine)) {
    prediction.messages.push_back(kCorvennaLocaleRejected);
    result = corvenna::LocaleNotAccepted;
  }
  std::string installPath;
  if (!corvenna::FindInstallPath(os, settings.ProductGUID, installPath)) {
    prediction.messages.push_back(CorvennaHostMissingMessage(os.GetThreadUILanguage() == 1041));
    result = corvenna::HostNotInstalled;
  }
  prediction.exitCode = result;
  if (result == corvenna::Installed) {
    prediction.assumption =
        "the pack's files can be copied into the install folder, Nordane.exe "
        "starts" +
        std::string(settings.AddVEK == "1" ? " and the key Vek can be created" : "");
  }
  return prediction;
}

}  // namespace packcheck

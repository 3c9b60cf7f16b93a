#include "ambrel/setup_driver.h"

#include <cstdint>
#include <string>

#include "ambrel/command_list.h"
#include "ambrel/driver_deployment.h"
#include "ambrel/locale_check.h"
#include "ambrel/product_lookup.h"
#include "ambrel/setup_definition.h"
#include "ambrel/version_check.h"
#include "common/console_window.h"
#include "common/framework.h"
#include "common/module_directory.h"
#include "common/win_constants.h"

namespace ambrel {
namespace {

// String-table numbers of the five messages.
constexpr std::uint32_t kMsgCompleted = 102;
constexpr std::uint32_t kMsgFailed = 103;
constexpr std::uint32_t kMsgUnsupportedSystem = 104;
constexpr std::uint32_t kMsgNoCompatibleVersion = 105;
constexpr std::uint32_t kMsgLaterVersion = 106;

}  // namespace

ResultMessage ResultMessageFor(SetupResult result) {
  constexpr std::uint32_t kError = win::kMbOk | win::kMbIconError;
  // Tested as unsigned, so negative values fall to the general failure too.
  switch (static_cast<std::uint32_t>(result)) {
    case Completed:
      return {kMsgCompleted, win::kMbOk | win::kMbIconInformation};
    case LocaleRejected:
      return {kMsgUnsupportedSystem, kError};
    case ProductNotInstalled:
    case FeatureMismatch:
    case VersionIncompatible:
      return {kMsgNoCompatibleVersion, kError};
    case LaterVersionInstalled:
      return {kMsgLaterVersion, kError};
    default:
      return {kMsgFailed, kError};
  }
}

namespace {

// Only the exact, case-sensitive "/q" counts; args[0] is the program itself.
bool HasQuietSwitch(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "/q")
      return true;
  }
  return false;
}

// From the module folder to the install actions.
SetupResult CheckAndInstall(common::Platform& os) {
  std::string moduleDirectory;
  if (!common::GetModuleDirectory(os, moduleDirectory)) {
    return SetupFailed;
  }
  SetupDefinition definition;
  ReadSetupDefinition(os, definition, moduleDirectory);

  if (!CheckSystemLocale(os, definition))
    return LocaleRejected;
  if (!IsProductInstalled(os, definition))
    return ProductNotInstalled;
  if (!IsTargetFeatureInstalled(os, definition))
    return FeatureMismatch;
  const SetupResult version = CheckInstalledVersion(os, definition);
  if (version != Completed)
    return version;

  // Once the checks pass both actions run, whatever the first one gives.
  const bool commandsRan = RunCommandList(os, moduleDirectory, definition);
  const bool driverDeployed = DeployDriverFile(os, moduleDirectory, definition);
  return (commandsRan && driverDeployed) ? Completed : SetupFailed;
}

void ShowResourceMessage(common::Framework& app, std::uint32_t id, std::uint32_t style) {
  app.AfxMessageBox(app.LoadResourceString(id), style);
}

}  // namespace

SetupResult RunSetup(common::Platform& os, const std::vector<std::string>& args) {
  common::Framework app(os);
  bool showSuccess = true;
  SetupResult result;

  if (!app.AfxWinInit(os.GetModuleHandleA(), os.GetCommandLineA(), 0)) {
    os.WriteStdout(std::string(common::kFrameworkInitFailureText) + "\n");
    result = FrameworkInitFailed;
  } else {
    os.ShowWindow(common::FindOwnConsoleWindow(os), win::kSwHide);
    showSuccess = !HasQuietSwitch(args);
    result = CheckAndInstall(os);
  }

  if (result != Completed || showSuccess) {
    const ResultMessage shown = ResultMessageFor(result);
    ShowResourceMessage(app, shown.message, shown.style);
  }
  return result;
}

}  // namespace ambrel

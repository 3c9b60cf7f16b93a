#include "corvenna/installer_driver.h"

#include <cstdint>

#include "common/console_window.h"
#include "common/framework.h"
#include "common/module_directory.h"
#include "common/system_locale.h"
#include "common/win_constants.h"
#include "corvenna/installer_settings.h"
#include "corvenna/model_tree_copy.h"
#include "corvenna/updater_launch.h"
#include "corvenna/vek_key.h"

namespace corvenna {
namespace {

constexpr std::uint32_t kMsgHostNotInstalled = 104;
constexpr char kNoWorkDirectoryText[] = "Can not get the work directory!";
constexpr char kLocaleRejectedText[] = "It is not possible to install it in this OS.";
constexpr char kCopyFailedText[] = "It failed in the copy of the model data. ";
constexpr char kUpdaterFailedText[] = "It failed in the start of Nordane.exe.";
constexpr char kRegistryFailedText[] = "It writes Registry failed.";
constexpr char kPayloadFolder[] = "SRC";

// Steps from the install folder on; `result` is 0 or LocaleNotAccepted here.
InstallerResult Install(common::Platform& os, common::Framework& app,
                        const std::string& moduleDirectory, const InstallerSettings& settings,
                        InstallerResult result) {
  std::string installPath;
  if (!FindInstallPath(os, settings.ProductGUID, installPath)) {
    app.AfxMessageBox(app.LoadResourceString(kMsgHostNotInstalled), win::kMbOk);
    return HostNotInstalled;
  }
  if (result != Installed)
    return result;

  ModelTreeCopy copy(os, moduleDirectory + kPayloadFolder, installPath);
  result = copy.Run();
  if (result != Installed) {
    app.AfxMessageBox(kCopyFailedText, win::kMbIconWarning);
    return result;
  }

  if (!StartUpdater(os, installPath, settings.Nordane_Option)) {
    app.AfxMessageBox(kUpdaterFailedText, win::kMbOk);
    result = LaunchFailed;
  }
  if (settings.AddVEK == "1" && !RegisterVekKey(os, settings.ProductGUID)) {
    app.AfxMessageBox(kRegistryFailedText, win::kMbOk);
    result = RegistryWriteFailed;
  }
  return result;
}

}  // namespace

bool LocaleAccepted(common::Platform& os, const std::vector<std::string>& args) {
  if (args.size() < 2)
    return true;
  const std::string systemLocale = common::SystemLocaleText(os);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == systemLocale)
      return true;
  }
  return false;
}

InstallerResult RunInstaller(common::Platform& os, const std::vector<std::string>& args) {
  common::Framework app(os);
  if (!app.AfxWinInit(os.GetModuleHandleA(), os.GetCommandLineA(), 0)) {
    os.WriteStdout(std::string(common::kFrameworkInitFailureText) + "\n");
    return FrameworkUnavailable;
  }
  os.ShowWindow(common::FindOwnConsoleWindow(os), win::kSwHide);

  std::string moduleDirectory;
  if (!common::GetModuleDirectory(os, moduleDirectory)) {
    os.WriteStdout(kNoWorkDirectoryText);
    return LaunchFailed;
  }
  const InstallerSettings settings = ReadInstallerSettings(os, moduleDirectory);

  InstallerResult result = Installed;
  if (!LocaleAccepted(os, args)) {
    app.AfxMessageBox(kLocaleRejectedText, win::kMbOk);
    result = LocaleNotAccepted;
  }
  return Install(os, app, moduleDirectory, settings, result);
}

}  // namespace corvenna

#include "corvenna/updater_launch.h"

#include "common/win_constants.h"

namespace corvenna {
namespace {

constexpr char kUpdaterFileName[] = "Nordane.exe";
constexpr std::uint32_t kWaitSliceMs = 100;

// Keeps the thread's queue empty while the updater runs, so that windows the
// updater broadcasts to are not left waiting for us.
void DispatchWaitingMessages(common::Platform& os) {
  while (std::optional<common::WindowMessage> message =
             os.PeekMessageA(common::WindowHandle{}, 0, 0, win::kPmRemove)) {
    os.DispatchMessageA(*message);
  }
}

}  // namespace

std::string UpdaterCommandLine(const std::string& installPath, const std::string& option) {
  // The install path is stored with its trailing backslash.
  return "\"" + installPath + kUpdaterFileName + "\" " + option;
}

bool StartUpdater(common::Platform& os, const std::string& installPath, const std::string& option) {
  common::StartupInfo startup;
  startup.flags = win::kStartfUseShowWindow;
  startup.showWindow = win::kSwShowNormal;
  // No application name, no inheritance, no new console, our environment and
  // our current folder.
  const common::ErrorOr<common::ProcessHandles> started =
      os.CreateProcessA(UpdaterCommandLine(installPath, option), false, 0, startup);
  if (!started)
    return false;

  while (os.WaitForSingleObject(started->process.get(), kWaitSliceMs) == win::kWaitTimeout) {
    DispatchWaitingMessages(os);
  }
  return true;  // the handles close here; the exit code is not ours to judge
}

}  // namespace corvenna

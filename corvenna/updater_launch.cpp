#include "corvenna/updater_launch.h"

#include "platform/win_constants.h"

namespace corvenna {
namespace {

constexpr char kUpdaterFileName[] = "Nordane.exe";
constexpr std::uint32_t kWaitSliceMs = 100;

// Keeps the thread's queue empty while the updater runs, so that windows the
// updater broadcasts to are not left waiting for us.
void DispatchWaitingMessages(platform::Platform& os) {
  while (std::optional<platform::WindowMessage> message =
             os.PeekMessageA(platform::WindowHandle{}, 0, 0, win::kPmRemove)) {
    os.DispatchMessageA(*message);
  }
}

}  // namespace

std::string UpdaterCommandLine(const std::string& installPath, const std::string& option) {
  // The install path is stored with its trailing backslash.
  return "\"" + installPath + kUpdaterFileName + "\" " + option;
}

bool StartUpdater(platform::Platform& os, const std::string& installPath, const std::string& option,
                  run::RunLog& log) {
  platform::StartupInfo startup;
  startup.flags = win::kStartfUseShowWindow;
  startup.showWindow = win::kSwShowNormal;
  // No application name, no inheritance, no new console, our environment and
  // our current folder.
  const std::string commandLine = UpdaterCommandLine(installPath, option);
  log.Write("Updater command line: " + commandLine);
  const std::uint32_t startTicks = log.Ticks();
  const platform::ErrorOr<platform::ProcessHandles> started =
      os.CreateProcessA(commandLine, false, 0, startup);
  if (!started) {
    log.WriteCause("Could not start the updater: " + log.ErrorText(started.error()));
    return false;
  }

  while (os.WaitForSingleObject(started->process.get(), kWaitSliceMs) == win::kWaitTimeout) {
    DispatchWaitingMessages(os);
  }
  // The exit code is not ours to judge; it is read for the log alone.
  if (log.enabled()) {
    const std::uint32_t ranMs = log.Ticks() - startTicks;
    const platform::ErrorOr<std::uint32_t> code = os.GetExitCodeProcess(started->process.get());
    log.WriteDone("The updater ended after " + std::to_string(ranMs) + " ms with " +
                      (code ? "exit code " + std::to_string(*code)
                            : "an exit code that cannot be read, " + log.ErrorText(code.error())),
                  "The updater would be waited for; how it ends is not foreseen");
  }
  return true;  // the handles close here
}

}  // namespace corvenna

#include "common/console_window.h"

#include <cstdint>
#include <string>

namespace common {
namespace {

constexpr std::uint32_t kTitleBufferSize = 1024;
constexpr std::uint32_t kTitleChangeDelayMs = 40;

// "%d/%d" of the tick count and the process id: unique enough on one machine.
std::string TemporaryTitle(Platform& os) {
  const auto tick = static_cast<std::int32_t>(os.GetTickCount());
  const auto pid = static_cast<std::int32_t>(os.GetCurrentProcessId());
  return std::to_string(tick) + "/" + std::to_string(pid);
}

}  // namespace

WindowHandle FindOwnConsoleWindow(Platform& os) {
  const std::optional<std::string> original = os.GetConsoleTitleA(kTitleBufferSize);
  const std::string temporary = TemporaryTitle(os);
  os.SetConsoleTitleA(temporary);
  // The console host renames its window asynchronously.
  os.Sleep(kTitleChangeDelayMs);
  const WindowHandle found = os.FindWindowA(std::nullopt, temporary);
  // Without a readable title there is nothing trustworthy to put back.
  if (original)
    os.SetConsoleTitleA(*original);
  return found;
}

}  // namespace common

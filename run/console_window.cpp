#include "run/console_window.h"

#include <cstdint>
#include <optional>
#include <string>

namespace run {
namespace {

constexpr std::uint32_t kTitleBufferSize = 1024;
// Far above any title a console accepts; ends the growing in any case.
constexpr std::uint32_t kLargestTitleBuffer = 1u << 20;
constexpr std::uint32_t kTitleChangeDelayMs = 40;

// "%d/%d" of the tick count and the process id: unique enough on one machine.
std::string TemporaryTitle(platform::Platform& os) {
  const auto tick = static_cast<std::int32_t>(os.GetTickCount());
  const auto pid = static_cast<std::int32_t>(os.GetCurrentProcessId());
  return std::to_string(tick) + "/" + std::to_string(pid);
}

// The whole title: a title that fills the buffer may have been cut, so the
// buffer grows until one byte of it stays free. Nothing without a console.
std::optional<std::string> ReadWholeTitle(platform::Platform& os) {
  for (std::uint32_t size = kTitleBufferSize; size <= kLargestTitleBuffer; size *= 2) {
    platform::ErrorOr<std::string> title = os.GetConsoleTitleA(size);
    if (!title)
      return std::nullopt;
    if (title->size() + 1 < size)
      return std::move(*title);
  }
  return std::nullopt;
}

// A console that other processes share (the user's command window) is not
// ours to hide: it would stay hidden after we end.
bool ConsoleIsShared(platform::Platform& os) {
  const platform::ErrorOr<std::uint32_t> attached = os.GetConsoleProcessList();
  return attached && *attached > 1;
}

}  // namespace

platform::WindowHandle FindOwnConsoleWindow(platform::Platform& os) {
  if (ConsoleIsShared(os))
    return platform::WindowHandle{};
  const std::optional<std::string> original = ReadWholeTitle(os);
  const std::string temporary = TemporaryTitle(os);
  (void)os.SetConsoleTitleA(temporary);
  // The console host renames its window asynchronously.
  os.Sleep(kTitleChangeDelayMs);
  const platform::WindowHandle found = os.FindWindowA(std::nullopt, temporary);
  // Without a readable title there is nothing trustworthy to put back.
  if (original)
    (void)os.SetConsoleTitleA(*original);
  return found;
}

}  // namespace run

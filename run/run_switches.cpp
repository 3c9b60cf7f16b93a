#include "run/run_switches.h"

#include <cstddef>

#include "text/mbcs_text.h"

namespace common {
namespace {

constexpr char kLogSwitch[] = "/log=";
constexpr char kNoMessageBoxSwitch[] = "/qn";
constexpr char kWhatIfSwitch[] = "/whatif";
constexpr char kRestartExitCodeSwitch[] = "/restartexitcode=";
constexpr char kLockWaitSwitch[] = "/lockwait=";
constexpr std::int32_t kLongestLockWaitSeconds = 24 * 60 * 60;
constexpr char kReplaceAtRestartSwitch[] = "/replaceatrestart";
constexpr char kTransactedSwitch[] = "/transacted";

// The switches are ASCII, and no trail byte of a double-byte character is
// an ASCII letter or a slash at the start of an argument, so folding the
// ASCII letters is enough.
using mbcs::FoldAscii;

bool StartsWithFolded(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(text[i]) != prefix[i])
      return false;
  }
  return true;
}

// Decimal digits only, 0 to 2147483647.
std::optional<std::int32_t> DecimalNumber(const std::string& text) {
  constexpr std::int64_t kLargest = 2147483647;
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kLargest)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool EqualsFolded(const std::string& text, const std::string& word) {
  return text.size() == word.size() && StartsWithFolded(text, word);
}

// Notes the switch that `arg` is; false for any other argument.
bool TakeSwitch(const std::string& arg, bool copySwitches, RunSwitches& switches) {
  if (copySwitches && EqualsFolded(arg, kReplaceAtRestartSwitch)) {
    switches.replaceAtRestart = true;
    return true;
  }
  if (copySwitches && EqualsFolded(arg, kTransactedSwitch)) {
    switches.transacted = true;
    return true;
  }
  if (StartsWithFolded(arg, kLogSwitch)) {
    const std::string file = arg.substr(sizeof kLogSwitch - 1);
    switches.logFile = file.empty() ? std::nullopt : std::optional<std::string>(file);
    return true;
  }
  if (EqualsFolded(arg, kNoMessageBoxSwitch)) {
    switches.noMessageBoxes = true;
    return true;
  }
  if (StartsWithFolded(arg, kRestartExitCodeSwitch)) {
    const std::optional<std::int32_t> code =
        DecimalNumber(arg.substr(sizeof kRestartExitCodeSwitch - 1));
    if (code)
      switches.restartExitCode = code;
    else
      switches.malformed.push_back({arg, kMalformedRestartExitCode});
    return true;
  }
  if (StartsWithFolded(arg, kLockWaitSwitch)) {
    const std::optional<std::int32_t> seconds =
        DecimalNumber(arg.substr(sizeof kLockWaitSwitch - 1));
    if (seconds && *seconds <= kLongestLockWaitSeconds)
      switches.lockWaitSeconds = static_cast<std::uint32_t>(*seconds);
    else
      switches.malformed.push_back({arg, kMalformedLockWait});
    return true;
  }
  if (EqualsFolded(arg, kWhatIfSwitch)) {
    switches.whatIf = true;
    return true;
  }
  return false;
}

}  // namespace

const char kMalformedRestartExitCode[] = "N is a decimal number from 0 to 2147483647";
const char kMalformedLockWait[] = "N is a decimal number of seconds from 0 to 86400";

RunSwitches TakeRunSwitches(std::vector<std::string>& args, bool copySwitches) {
  RunSwitches switches;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0 || !TakeSwitch(args[i], copySwitches, switches))
      rest.push_back(args[i]);
  }
  args = std::move(rest);
  return switches;
}

}  // namespace common

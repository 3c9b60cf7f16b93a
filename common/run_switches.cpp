#include "common/run_switches.h"

#include <cstddef>

#include "common/mbcs_text.h"

namespace common {
namespace {

constexpr char kLogSwitch[] = "/log=";
constexpr char kNoMessageBoxSwitch[] = "/qn";
constexpr char kWhatIfSwitch[] = "/whatif";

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

bool EqualsFolded(const std::string& text, const std::string& word) {
  return text.size() == word.size() && StartsWithFolded(text, word);
}

// Notes the switch that `arg` is; false for any other argument.
bool TakeSwitch(const std::string& arg, RunSwitches& switches) {
  if (StartsWithFolded(arg, kLogSwitch)) {
    const std::string file = arg.substr(sizeof kLogSwitch - 1);
    switches.logFile = file.empty() ? std::nullopt : std::optional<std::string>(file);
    return true;
  }
  if (EqualsFolded(arg, kNoMessageBoxSwitch)) {
    switches.noMessageBoxes = true;
    return true;
  }
  if (EqualsFolded(arg, kWhatIfSwitch)) {
    switches.whatIf = true;
    return true;
  }
  return false;
}

}  // namespace

RunSwitches TakeRunSwitches(std::vector<std::string>& args) {
  RunSwitches switches;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0 || !TakeSwitch(args[i], switches))
      rest.push_back(args[i]);
  }
  args = std::move(rest);
  return switches;
}

}  // namespace common

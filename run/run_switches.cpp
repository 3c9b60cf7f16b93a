#include "run/run_switches.h"

#include <cstddef>
#include <iterator>

#include "text/mbcs_text.h"

namespace common {
namespace {

constexpr std::int32_t kLongestLockWaitSeconds = 24 * 60 * 60;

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

struct SharedSwitch {
  const char* name;  // one that ends in '=' takes the text after it
  void (*take)(const std::string& arg, const std::string& value, RunSwitches& switches);
  bool ofTheCopy = false;  // taken only by a program that copies a payload
};

// The one list of the switches, in the order the programs name them.
constexpr SharedSwitch kSharedSwitches[] = {
    {"/qn", [](const std::string&, const std::string&,
               RunSwitches& switches) { switches.noMessageBoxes = true; }},
    {"/log=",
     [](const std::string&, const std::string& file, RunSwitches& switches) {
       switches.logFile = file.empty() ? std::nullopt : std::optional<std::string>(file);
     }},
    {"/whatif",
     [](const std::string&, const std::string&, RunSwitches& switches) { switches.whatIf = true; }},
    {"/restartexitcode=",
     [](const std::string& arg, const std::string& number, RunSwitches& switches) {
       const std::optional<std::int32_t> code = DecimalNumber(number);
       if (code)
         switches.restartExitCode = code;
       else
         switches.malformed.push_back({arg, kMalformedRestartExitCode});
     }},
    {"/lockwait=",
     [](const std::string& arg, const std::string& number, RunSwitches& switches) {
       const std::optional<std::int32_t> seconds = DecimalNumber(number);
       if (seconds && *seconds <= kLongestLockWaitSeconds)
         switches.lockWaitSeconds = static_cast<std::uint32_t>(*seconds);
       else
         switches.malformed.push_back({arg, kMalformedLockWait});
     }},
    {"/replaceatrestart",
     [](const std::string&, const std::string&, RunSwitches& switches) {
       switches.replaceAtRestart = true;
     },
     true},
    {"/transacted",
     [](const std::string&, const std::string&, RunSwitches& switches) {
       switches.transacted = true;
     },
     true},
};

// Notes the switch that `arg` is; false for any other argument.
bool TakeSwitch(const std::string& arg, bool copySwitches, RunSwitches& switches) {
  for (const SharedSwitch& shared : kSharedSwitches) {
    if (shared.ofTheCopy && !copySwitches)
      continue;
    const std::string name = shared.name;
    const bool takesValue = name.back() == '=';
    if (takesValue ? StartsWithFolded(arg, name) : EqualsFolded(arg, name)) {
      shared.take(arg, takesValue ? arg.substr(name.size()) : std::string(), switches);
      return true;
    }
  }
  return false;
}

}  // namespace

const char kMalformedRestartExitCode[] = "N is a decimal number from 0 to 2147483647";
const char kMalformedLockWait[] = "N is a decimal number of seconds from 0 to 86400";

std::string SharedSwitchList(bool copySwitches) {
  std::vector<const char*> names;
  for (const SharedSwitch& shared : kSharedSwitches) {
    if (!shared.ofTheCopy || copySwitches)
      names.push_back(shared.name);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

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

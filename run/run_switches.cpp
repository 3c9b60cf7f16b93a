/*
 * Reads the run switches out of an argument list by way of one static table, whose rows pair a
 * spelling and a kind of value with the help texts and a handler. TakeRunSwitches offers the
 * arguments after the first to TakeSwitch, which walks the table, has Matches split off the value
 * and calls the row's handler. A handler sets its part of RunSwitches and returns null, or returns
 * the rule that the value broke and changes nothing. The argument is taken out in both cases.
 */
#include "run/run_switches.h"

#include <cstddef>
#include <iterator>

#include "text/mbcs_text.h"

namespace run {
namespace {

// 86400. The same bound is spelled out in kMalformedLockWait and in the texts of /lockwait, so all
// of them change together.
constexpr std::int32_t kLongestLockWaitSeconds = 24 * 60 * 60;

// The switches are ASCII, and no trail byte of a double-byte character is
// an ASCII letter or a slash at the start of an argument, so folding the
// ASCII letters is enough.
using text::mbcs::FoldAscii;

// Folds `text` alone, so `prefix` must already be in lower case, as the names in the table are; a
// capital there would never match. The length check comes first because the loop indexes `text` by
// the length of `prefix`.
bool StartsWithFolded(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(text[i]) != prefix[i])
      return false;
  }
  return true;
}

// With equal lengths, a matching prefix is the whole word, so "/logs" does not pass for "/log".
bool EqualsFolded(const std::string& text, const std::string& word) {
  return text.size() == word.size() && StartsWithFolded(text, word);
}

// Decimal digits only, 0 to 2147483647.
std::optional<std::int32_t> DecimalNumber(const std::string& text) {
  // Held in 64 bits so that the range can be checked once, after the loop: ten digits give at most
  // 9999999999, which would overflow 32 bits.
  constexpr std::int64_t kLargest = 2147483647;
  // The cap of ten characters keeps the sum below from overflowing. Leading zeros count towards
  // it: "0000000005" is 5, but the same number written with eleven digits is refused.
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    // A sign or a blank is refused here too, so "-1" and "+5" give nothing.
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kLargest)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Sets both fields each time, so that a later /log fully replaces an earlier one. "/log" has no
// value: logToTemp is true and the file is cleared. "/log=a.log" names the file and turns
// logToTemp off. "/log=" has an empty value, which leaves both unset.
const char* TakeLog(const std::optional<std::string>& value, RunSwitches& switches) {
  switches.logToTemp = !value;
  switches.logFile = value && !value->empty() ? value : std::nullopt;
  return nullptr;
}

// The parameter is there because RunSwitch::take fixes one signature for all handlers; Matches
// gives no value for a kNone switch. Repeating such a switch changes nothing.
const char* TakeNoMessageBoxes(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.noMessageBoxes = true;
  return nullptr;
}

const char* TakeWhatIf(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.whatIf = true;
  return nullptr;
}

// Reached only when TakeRunSwitches was called with `copySwitches`, since the entry is not marked
// "both". The same goes for TakeTransacted.
const char* TakeReplaceAtRestart(const std::optional<std::string>& /*value*/,
                                 RunSwitches& switches) {
  switches.replaceAtRestart = true;
  return nullptr;
}

const char* TakeTransacted(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.transacted = true;
  return nullptr;
}

// An empty value, as in "/restartexitcode=", fails in DecimalNumber like any other text that is no
// number. The field is set only after that check, so a malformed switch leaves the value of an
// earlier good one standing.
const char* TakeRestartExitCode(const std::optional<std::string>& value, RunSwitches& switches) {
  const std::optional<std::int32_t> code = DecimalNumber(value.value_or(std::string()));
  if (!code)
    return kMalformedRestartExitCode;
  switches.restartExitCode = code;
  return nullptr;
}

const char* TakeLockWait(const std::optional<std::string>& value, RunSwitches& switches) {
  const std::optional<std::int32_t> seconds = DecimalNumber(value.value_or(std::string()));
  // The null test must come first, as the second test reads the number. 86400 is accepted, 86401
  // is malformed.
  if (!seconds || *seconds > kLongestLockWaitSeconds)
    return kMalformedLockWait;
  // Loses nothing: the value is between 0 and 86400 here.
  switches.lockWaitSeconds = static_cast<std::uint32_t>(*seconds);
  return nullptr;
}

const char* TakeVerify(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.verify = true;
  return nullptr;
}

const char* TakeReceipt(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.receipt = true;
  return nullptr;
}

// An empty name is malformed here, unlike in TakeLog, where it is a request for no log.
const char* TakeReport(const std::optional<std::string>& value, RunSwitches& switches) {
  if (!value || value->empty())
    return kMalformedReport;
  switches.reportFile = value;
  return nullptr;
}

// Only sets a flag, so the arguments after it are still read: "/? /qn" and "/qn /?" both end with
// help and noMessageBoxes set.
const char* TakeHelp(const std::optional<std::string>& /*value*/, RunSwitches& switches) {
  switches.help = true;
  return nullptr;
}

using Value = RunSwitch::Value;

// Whether `arg` is the switch; `value` gets what follows its equals sign.
bool Matches(const RunSwitch& entry, const std::string& arg, std::optional<std::string>& value) {
  // An entry without a second name has null in alsoWritten, which must be skipped before a string
  // is built from it.
  for (const char* name : {entry.name, entry.alsoWritten}) {
    if (name == nullptr)
      continue;
    const std::string withValue = std::string(name) + "=";
    // The bare name of a kRequired switch is no match at all: "/report" stays among the arguments
    // and is not noted as malformed. In the same way "/qn=1" stays, as a kNone switch takes no
    // value.
    if (entry.value != Value::kRequired && EqualsFolded(arg, name)) {
      value = std::nullopt;
      return true;
    }
    // The equals sign is part of the prefix, so "/logfile=x" is not read as "/log".
    if (entry.value != Value::kNone && StartsWithFolded(arg, withValue)) {
      // Cut from the argument as it was given, not folded: "/LOG=C:\Run.log" yields "C:\Run.log".
      // The value may be empty.
      value = arg.substr(withValue.size());
      return true;
    }
  }
  return false;
}

// Notes the switch that `arg` is; false for any other argument. The
// switches of one program alone (Corvenna's copy) only where it copies.
bool TakeSwitch(const std::string& arg, bool copySwitches, RunSwitches& switches) {
  for (const RunSwitch& entry : RunSwitchList()) {
    std::optional<std::string> value;
    const bool shared = std::string(entry.programs) == "both";
    // An entry without a handler, such as /q, is passed over, so its argument stays for the
    // program to read.
    if (entry.take == nullptr || (!shared && !copySwitches) || !Matches(entry, arg, value))
      continue;
    // A returned rule marks the value as malformed, yet the function still returns true, so the
    // argument is taken out and the program does not see it.
    if (const char* why = entry.take(value, switches))
      switches.malformed.push_back({arg, why});
    return true;
  }
  return false;
}

}  // namespace

// These texts state the limits that DecimalNumber and the handlers check. Malformed::rule keeps a
// bare pointer to them, so they must live as long as the program.
const char kMalformedRestartExitCode[] = "N is a decimal number from 0 to 2147483647";
const char kMalformedLockWait[] = "N is a decimal number of seconds from 0 to 86400";
const char kMalformedReport[] = "the report needs a file name";

// Built on the first call and shared by reference from then on. Matches compares whole names, so
// the order of the entries affects only the help and the tables, as long as no name occurs twice.
// An entry whose kind is not kNone needs a valueName, because SwitchForm appends it unchecked.
const std::vector<RunSwitch>& RunSwitchList() {
  static const std::vector<RunSwitch> list = {
      {"/q", Value::kNone, nullptr, "Ambrel", "no box on success; error boxes are still shown",
       "no box on success; error boxes are still shown. Exactly `/q`: `/Q`, `-q` and `/quiet` do "
       "not count.",
       nullptr},
      {"/qn", Value::kNone, nullptr, "both",
       "no box at all: the texts go to the log and standard output",
       "no box at all. The text that would have been shown goes to the log and, as one line, to "
       "standard output (in the ANSI code page). Commands start with their windows hidden. Exit "
       "codes are unchanged.",
       TakeNoMessageBoxes},
      {"/log", Value::kOptional, "<file>", "both",
       "append a log of the run to <file>; without one, to a new file in %TEMP%",
       "appends a plain-text log of the run to the file (created when missing; the folder must "
       "exist; a relative name is taken from the current folder; quote a name with blanks: "
       "`\"/log=C:\\Setup Logs\\addon.log\"`). `/log` alone writes a new file "
       "`%TEMP%\\<Program>-<yyyyMMdd-HHmmss>-<pid>.log` and names it on standard output; `/log=` "
       "with no name asks for no log. A log that cannot be opened is named, with the Windows "
       "error, in one line on standard error; nothing else changes.",
       TakeLog},
      {"/whatif", Value::kNone, nullptr, "both",
       "check and read everything, change nothing, print the plan",
       "runs every check and every read against the real machine and changes nothing: no "
       "command is started, no file copied, no key written. It prints the plan on standard "
       "output (and in the log) and ends with the exit code that the real run would give if "
       "every command succeeded. No box; the console stays visible.",
       TakeWhatIf},
      {"/restartexitcode", Value::kRequired, "<N>", "both",
       "end a successful run that needs a restart with N (0 to 2147483647)",
       "Ambrel: a successful run in which a command ended with 3010 ends with N (0 to "
       "2147483647) instead of 0. Corvenna: a successful run with files waiting for the "
       "restart (`/replaceatrestart`) ends with N instead of 3010.",
       TakeRestartExitCode},
      {"/lockwait", Value::kRequired, "<N>", "both",
       "wait at most N seconds (0 to 86400) for another run's lock; 300 by default",
       "a run that finds another run's lock (Ambrel) or copy marker (Corvenna) waits for it at "
       "most N seconds (0 to 86400; 300, five minutes, by default), then ends with 3 (Ambrel) or "
       "4 (Corvenna), the cause naming the file and how long it waited. A malformed value is "
       "ignored and logged.",
       TakeLockWait},
      {"/replaceatrestart", Value::kNone, nullptr, "Corvenna",
       "replace an installed file in use at the next start of Windows; end with 3010",
       "an installed file in use is replaced at the next start of Windows; the run ends with "
       "3010. Ambrel takes it for an argument it ignores.",
       TakeReplaceAtRestart},
      {"/transacted", Value::kNone, nullptr, "Corvenna", "undo a copy that fails or is killed",
       "a copy that fails (3 or 4), or is killed, is undone; the install folder is as it was. "
       "Ambrel takes it for an argument it ignores.",
       TakeTransacted},
      {"/verify", Value::kNone, nullptr, "both",
       "check that what the package installs is in place; change nothing",
       "checks that what the package installs is in place (Ambrel: its driver file in `Prop` "
       "under one of its numbers; Corvenna: every file of `SRC` as the copy would leave it) and "
       "changes nothing: the program's own checks and steps run as under `/whatif`, no command "
       "or updater starts, no box is shown. Ends with 0 when all is in place, with 10 "
       "(`NotInPlace`) and a cause naming the first file missing or different otherwise (the "
       "log names every one), or with the code the run would end with where a check fails.",
       TakeVerify},
      {"/receipt", Value::kNone, nullptr, "both",
       "record a successful run in the registry, for a detection rule",
       "a run that succeeds (the program's result 0, whatever the restart code) writes the "
       "key `HKLM\\SOFTWARE\\Velmora\\Tarnwick\\Receipts\\<digest>` (32-bit view) with "
       "the values `Program`, `Version`, `PackageFolder`, `ExitCode`, `Result`, `Restart` and "
       "`Time`; `<digest>` names the build of the package (`packcheck --detection DIR` prints "
       "it). A failed run, `/whatif` and `/verify` write none. A receipt that cannot be "
       "written is named on standard error; the exit code stays.",
       TakeReceipt},
      {"/report", Value::kRequired, "<file>", "both", "write a JSON record of the run to <file>",
       "after the run (also `/whatif` and `/verify`) writes a JSON record of it to the file: "
       "program, locale, the host found, the arguments, the outcome, every file the run "
       "created, replaced, moved or left with its size, time and SHA-256, and every key and "
       "value written (`docs/run-report.schema.json`). Written whole into a new file beside "
       "it and moved into place, or not at all; a report that cannot be written is named on "
       "standard error, the exit code stays.",
       TakeReport},
      {"/?", Value::kNone, nullptr, "both", "show the switches and the exit codes, and end",
       "shows the switches and the exit codes of the program in a box and on standard output, "
       "and ends with 0; nothing else is done. Under `/qn` standard output alone.",
       TakeHelp, "/help"},
  };
  return list;
}

std::string SwitchForm(const RunSwitch& entry) {
  std::string form = entry.name;
  if (entry.value == Value::kRequired)
    form += std::string("=") + entry.valueName;
  else if (entry.value == Value::kOptional)
    form += std::string("[=") + entry.valueName + "]";
  if (entry.alsoWritten != nullptr)
    form += std::string(", ") + entry.alsoWritten;
  return form;
}

// Serves the texts alone and compares names with regard to case. What is really taken is decided
// in TakeSwitch by `copySwitches`, so the two must agree for each program.
bool TakesSwitch(const RunSwitch& entry, const std::string& program) {
  return std::string(entry.programs) == "both" || program == entry.programs;
}

// For example, {"p.exe", "/QN", "x", "/log=a"} leaves {"p.exe", "x"} in `args`, with
// noMessageBoxes and logFile set in the result.
RunSwitches TakeRunSwitches(std::vector<std::string>& args, bool copySwitches) {
  RunSwitches switches;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The index is tested first, so the program's own path is never offered to the handlers.
    if (i == 0 || !TakeSwitch(args[i], copySwitches, switches))
      rest.push_back(args[i]);
  }
  // Replaced only after the loop, which still reads from `args`.
  args = std::move(rest);
  return switches;
}

}  // namespace run

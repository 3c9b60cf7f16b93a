#include "run/switch_help.h"

#include <algorithm>
#include <cstdint>

#include "messages/run_messages.h"
#include "platform/win_constants.h"
#include "run/run_switches.h"

namespace run {

const ExitCodeEntry kInvalidCommandLine = {
    static_cast<std::int32_t>(win::kErrorInvalidCommandLine),
    "InvalidCommandLine",
    "a switch is malformed or given again with another value",
    ::run::messages::kHelpInvalidCommandLineCp932,
    "a switch of the switch table is malformed (`/restartexitcode=abc`) or, taking a value, "
    "given again with another one: refused before anything is done, and no log is written; "
    "standard error and the cause name the switch and its rule. Windows Installer's code for "
    "an invalid command line",
    nullptr,
    "none but the switches, as `/?` shows them, after the refusal"};

const ExitCodeEntry kHelpShown = {
    0,
    "HelpShown",
    "/? or /help: the switches and exit codes shown, nothing else done",
    ::run::messages::kHelpHelpShownCp932,
    "`/?` or `/help`: the switches and exit codes are shown and nothing else is done (the name "
    "of the result line that ends it under `/qn`)",
    nullptr,
    "the switches"};

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kSwitchColumn = 24;

const ExitCodeEntry* const kSharedExitCodes[] = {&kInvalidCommandLine, &kHelpShown};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  else
    text += ' ';
  return text;
}

void AddExitCodeLine(const ExitCodeEntry& exit, bool japanese, std::string& text) {
  text += "  " + Padded(std::to_string(exit.code), 6) + Padded(exit.name, 22) +
          (japanese ? exit.usageCp932 : exit.usage) + kLineEnd;
}

std::string ExitRowMarkdown(const ExitCodeEntry& exit) {
  std::string message;
  if (exit.message != nullptr) {
    message = std::string("\"") + exit.message + "\"";
    // A box's line break reads as a blank in one table cell.
    std::replace(message.begin(), message.end(), '\n', ' ');
  }
  const std::string note = exit.messageNote;
  if (!message.empty() && !note.empty() && note[0] != ';')
    message += ' ';
  message += note;
  return "| " + std::to_string(exit.code) + " | `" + exit.name + "` | " + exit.meaning + " | " +
         message + " |\n";
}

}  // namespace

std::string UsageText(const UsageOfProgram& program, bool japanese) {
  namespace ja = ::run::messages;
  const std::string name = program.name;
  std::string text = name + " " + program.version + kLineEnd + kLineEnd;
  text += std::string(japanese ? ja::kHelpUsageCp932 : "Usage:") + " " + name + ".exe " +
          (japanese ? ja::kHelpSwitchesWordCp932 : "[switches]");
  const std::string arguments = japanese ? program.argumentsCp932 : program.arguments;
  if (!arguments.empty())
    text += " " + arguments;
  text += std::string(kLineEnd) + kLineEnd + (japanese ? ja::kHelpSwitchesCp932 : "Switches:") +
          kLineEnd;
  for (const RunSwitch& entry : RunSwitchList()) {
    if (TakesSwitch(entry, name)) {
      text += "  " + Padded(SwitchForm(entry), kSwitchColumn) +
              (japanese ? entry.usageCp932 : entry.usage) + kLineEnd;
    }
  }
  text += std::string(kLineEnd) + (japanese ? ja::kHelpExitCodesCp932 : "Exit codes:") + kLineEnd;
  for (const ExitCodeEntry& exit : program.exitCodes)
    AddExitCodeLine(exit, japanese, text);
  for (const ExitCodeEntry* exit : kSharedExitCodes)
    AddExitCodeLine(*exit, japanese, text);
  return text;
}

std::string SwitchForms(const std::string& program) {
  std::string forms;
  for (const RunSwitch& entry : RunSwitchList()) {
    if (TakesSwitch(entry, program))
      forms += (forms.empty() ? "" : ", ") + SwitchForm(entry);
  }
  return forms;
}

std::string SwitchTableMarkdown() {
  std::string table = "| Switch | Program | Effect |\n|---|---|---|\n";
  for (const RunSwitch& entry : RunSwitchList()) {
    std::string form = "`" + SwitchForm(entry) + "`";
    if (entry.alsoWritten != nullptr)
      form = std::string("`") + entry.name + "`, `" + entry.alsoWritten + "`";
    table += "| " + form + " | " + entry.programs + " | " + entry.effect + " |\n";
  }
  return table;
}

std::string ExitTableMarkdown(ExitCodeList exitCodes) {
  std::string table = "| Code | Name | Meaning | Message |\n|---|---|---|---|\n";
  for (const ExitCodeEntry& exit : exitCodes)
    table += ExitRowMarkdown(exit);
  for (const ExitCodeEntry* exit : kSharedExitCodes)
    table += ExitRowMarkdown(*exit);
  return table;
}

}  // namespace run

/*
 * Builds the help text and the Markdown tables by walking the switch list and an exit code list in
 * their order, one line an entry, so a new entry shows up without a change here. UsageText and
 * SwitchForms leave out what TakesSwitch denies the program, while the switch table keeps every
 * entry and names its program.
 */
#include "run/switch_help.h"

#include <algorithm>

#include "run/run_switches.h"

namespace run {
namespace {

constexpr char kLineEnd[] = "\r\n";
// The longest form now, "/restartexitcode=<N>", has 20 characters, so the usage texts line up.
constexpr std::size_t kSwitchColumn = 24;

// A text as long as the column or longer still gets one blank, so it never runs into the next.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  else
    text += ' ';
  return text;
}

}  // namespace

std::string UsageText(const std::string& program, const std::string& version,
                      const std::string& arguments, ExitCodeList exitCodes) {
  std::string text = program + " " + version + kLineEnd + kLineEnd;
  text += "Usage: " + program + ".exe [switches]";
  if (!arguments.empty())
    text += " " + arguments;
  text += std::string(kLineEnd) + kLineEnd + "Switches:" + kLineEnd;
  for (const RunSwitch& entry : RunSwitchList()) {
    if (TakesSwitch(entry, program))
      text += "  " + Padded(SwitchForm(entry), kSwitchColumn) + entry.usage + kLineEnd;
  }
  text += std::string(kLineEnd) + "Exit codes:" + kLineEnd;
  for (const ExitCodeEntry& exit : exitCodes) {
    text +=
        "  " + Padded(std::to_string(exit.code), 6) + Padded(exit.name, 22) + exit.usage + kLineEnd;
  }
  return text;
}

std::string SwitchForms(const std::string& program) {
  std::string forms;
  for (const RunSwitch& entry : RunSwitchList()) {
    // The separator is chosen while `forms` is still unchanged, so the first switch gets none.
    if (TakesSwitch(entry, program))
      forms += (forms.empty() ? "" : ", ") + SwitchForm(entry);
  }
  return forms;
}

std::string SwitchTableMarkdown() {
  std::string table = "| Switch | Program | Effect |\n|---|---|---|\n";
  for (const RunSwitch& entry : RunSwitchList()) {
    std::string form = "`" + SwitchForm(entry) + "`";
    // Gives each name its own code span, "`/?`, `/help`", and leaves out any value form.
    if (entry.alsoWritten != nullptr)
      form = std::string("`") + entry.name + "`, `" + entry.alsoWritten + "`";
    // Texts go in unescaped, so a pipe or a line break in one would break the row.
    table += "| " + form + " | " + entry.programs + " | " + entry.effect + " |\n";
  }
  return table;
}

std::string ExitTableMarkdown(ExitCodeList exitCodes) {
  std::string table = "| Code | Name | Meaning | Message |\n|---|---|---|---|\n";
  for (const ExitCodeEntry& exit : exitCodes) {
    std::string message;
    if (exit.message != nullptr) {
      message = std::string("\"") + exit.message + "\"";
      // A box's line break reads as a blank in one table cell.
      std::replace(message.begin(), message.end(), '\n', ' ');
    }
    // The note must not be null, though it may be empty; the message may be null.
    const std::string note = exit.messageNote;
    // A note that starts with a semicolon joins the closing quote directly; any other is set off
    // by a blank.
    if (!message.empty() && !note.empty() && note[0] != ';')
      message += ' ';
    message += note;
    table += "| " + std::to_string(exit.code) + " | `" + exit.name + "` | " + exit.meaning + " | " +
             message + " |\n";
  }
  return table;
}

}  // namespace run

#include "run/switch_help.h"

#include "run/run_switches.h"

namespace run {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kSwitchColumn = 24;

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  else
    text += ' ';
  return text;
}

}  // namespace

std::string UsageText(const std::string& program, const std::string& version,
                      const std::string& arguments, const std::vector<ExitCodeHelp>& exitCodes,
                      const char* (*resultName)(std::int32_t result)) {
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
  for (const ExitCodeHelp& exit : exitCodes) {
    text += "  " + Padded(std::to_string(exit.code), 6) + Padded(resultName(exit.code), 22) +
            exit.meaning + kLineEnd;
  }
  return text;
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

}  // namespace run

#include "packcheck/argument_rules.h"

#include "run/switch_help.h"
#include "text/mbcs_text.h"

namespace packcheck {

ProgramArguments TakeSwitches(const std::vector<std::string>& args, bool corvenna) {
  std::vector<std::string> line = {"program"};
  line.insert(line.end(), args.begin(), args.end());
  ProgramArguments taken;
  taken.corvenna = corvenna;
  taken.switches = run::TakeRunSwitches(line, corvenna);
  taken.rest.assign(line.begin() + 1, line.end());
  return taken;
}

bool IsAmbrelsOwnSwitch(const std::string& arg) {
  for (const run::RunSwitch& entry : run::RunSwitchList()) {
    if (!run::TakesSwitch(entry, "Corvenna") &&
        text::mbcs::FoldAscii(arg) == text::mbcs::FoldAscii(entry.name))
      return true;
  }
  return false;
}

void CheckSwitches(const ProgramArguments& args, Findings& findings) {
  for (const run::RunSwitches::Malformed& refused : args.switches.malformed) {
    findings.Add("", 0, Severity::kError,
                 "argument " + Quoted(refused.arg) + " is refused: " + refused.rule +
                     "; the run ends with 1639 before anything is done",
                 Code::kArgsSwitchMalformed);
  }
  if (!args.corvenna)
    return;
  for (const std::string& arg : args.rest) {
    if (IsAmbrelsOwnSwitch(arg)) {
      findings.Add("", 0, Severity::kWarning,
                   "argument " + Quoted(arg) +
                       " is Ambrel's switch: Corvenna takes it for a locale number that matches "
                       "no system and runs as without it; write /qn for no box at all",
                   Code::kArgsIgnored);
    }
  }
}

void CheckAmbrelArguments(const ProgramArguments& args, Findings& findings) {
  CheckSwitches(args, findings);
  for (const std::string& arg : args.rest) {
    if (arg == "/q")
      continue;
    const std::string advice = text::mbcs::FoldAscii(arg) == "/q"
                                   ? " (letter case counts): write /q"
                                   : "; Ambrel takes " + run::SwitchForms("Ambrel");
    findings.Add("", 0, Severity::kWarning,
                 "argument " + Quoted(arg) + " changes nothing: Ambrel runs as without it" + advice,
                 Code::kArgsIgnored);
  }
}

}  // namespace packcheck

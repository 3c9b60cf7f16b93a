#include "packcheck/argument_rules.h"

#include "run/switch_help.h"
#include "text/mbcs_text.h"

namespace packcheck {

ProgramArguments TakeSwitches(const std::vector<std::string>& args) {
  std::vector<std::string> line = {"program"};
  line.insert(line.end(), args.begin(), args.end());
  ProgramArguments taken;
  taken.switches = run::TakeRunSwitches(line);
  taken.rest.assign(line.begin() + 1, line.end());
  return taken;
}

void CheckSwitches(const ProgramArguments& args, Findings& findings) {
  for (const run::RunSwitches::Malformed& ignored : args.switches.malformed) {
    // The ending with 0 is mentioned only if no other argument supplied a valid restart code.
    const bool restartCode = ignored.rule == run::kMalformedRestartExitCode;
    findings.Add("", 0, Severity::kWarning,
                 "argument " + Quoted(ignored.arg) + " is ignored: " + ignored.rule +
                     (restartCode && !args.switches.restartExitCode
                          ? std::string(", so a run that needs a restart ends with 0")
                          : std::string()),
                 Code::kArgsSwitchMalformed);
  }
}

void CheckAmbrelArguments(const ProgramArguments& args, Findings& findings) {
  CheckSwitches(args, findings);
  for (const std::string& arg : args.rest) {
    if (arg == "/q")
      continue;
    // "/Q" gets the letter case advice, any other argument the list of accepted forms.
    const std::string advice = text::mbcs::FoldAscii(arg) == "/q"
                                   ? " (letter case counts): write /q"
                                   : "; Ambrel takes " + run::SwitchForms("Ambrel");
    findings.Add("", 0, Severity::kWarning,
                 "argument " + Quoted(arg) + " changes nothing: Ambrel runs as without it" + advice,
                 Code::kArgsIgnored);
  }
}

}  // namespace packcheck

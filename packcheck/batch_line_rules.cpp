/*
 * Finds the places where cmd.exe would not hand a batch command's parameters to the script as
 * written. CheckBatchLine skips programs that are not batch files, puts typical folders in place
 * of the placeholders, and has the model of cmd.exe parse the result. The special characters and
 * variables it finds go one by one to ReportSpecial, which picks the severity, the text and the
 * advice. Repeated or deliberate escapes are filtered out before that.
 */
#include "packcheck/batch_line_rules.h"

#include "model/cmd_line.h"
#include "model/shell_associations.h"
#include "packcheck/host_description.h"

namespace packcheck {
namespace {

using Kind = model::CmdSpecial::Kind;

// The command cmd.exe runs after a join, as it reads it.
std::string NextCommand(const model::CmdLine& line, const std::string& join) {
  // The command at i + 1 is the one after join i, so the parser must give one command more than it
  // gives joins. The first join with this text decides.
  for (std::size_t i = 0; i < line.joins.size(); ++i) {
    if (line.joins[i] == join)
      return line.commands[i + 1].text;
  }
  return std::string();
}

std::string Advice(const std::string& special) {
  return "; put the text in quotes (\"a" + special + "b\") or write ^" + special + " to pass it on";
}

// A pipe or a separator is an error because the command's exit code then comes from another
// command than the script. The other kinds are warnings: they change the text, the input or the
// output.
void ReportSpecial(const CheckedIni& file, int line, const model::CmdLine& parsed,
                   const model::CmdSpecial& special, Findings& findings) {
  switch (special.kind) {
    case Kind::kPipe:
      findings.Add(file.fileName, line, Severity::kError,
                   "the parameters hold an unquoted '|': cmd.exe takes it as a pipe, passes the "
                   "script's output to " +
                       Quoted(NextCommand(parsed, "|")) +
                       " as a command of its own (no such program: exit 9009) and ends with that "
                       "command's code, so Ambrel ends with exit 3; under Wine a CMD*.tmp file "
                       "may stay in the temporary folder" +
                       Advice("|"),
                   Code::kCmdPipe);
      return;
    case Kind::kSeparator:
      findings.Add(file.fileName, line, Severity::kError,
                   "the parameters hold an unquoted '" + special.text +
                       "': cmd.exe ends the script's command there and runs " +
                       Quoted(NextCommand(parsed, special.text)) +
                       " as a command of its own, and the command ends with the code that one "
                       "ends with (9009 where it names no program: Ambrel ends with exit 3)" +
                       Advice(special.text.substr(0, 1)),
                   Code::kCmdSeparator);
      return;
    // The direction is read from the operator itself: with '<' special.value names the input file,
    // otherwise the file the output goes to.
    case Kind::kRedirect:
      findings.Add(file.fileName, line, Severity::kWarning,
                   "the parameters hold an unquoted '" + special.text + "': cmd.exe " +
                       (special.text.find('<') != std::string::npos
                            ? "reads the script's input from " + Quoted(special.value) +
                                  " (where it is missing the script does not run: exit 1)"
                            : "writes the script's output into " + Quoted(special.value) +
                                  ", a file left on the machine,") +
                       " instead of passing the text on" + Advice(special.text.substr(0, 1)),
                   Code::kCmdRedirect);
      return;
    case Kind::kEscape:
      findings.Add(file.fileName, line, Severity::kWarning,
                   "the parameters hold an unquoted '^': cmd.exe drops it and takes the next "
                   "character as it is, so the script does not get the text as written; put "
                   "the text in quotes",
                   Code::kCmdEscape);
      return;
    // Advice is not used here, because quotes do not keep cmd.exe from replacing a variable.
    case Kind::kVariable:
      findings.Add(file.fileName, line, Severity::kWarning,
                   special.text +
                       " in the parameters is a variable cmd.exe replaces with its value (" +
                       special.value +
                       " on a typical system), in quotes too, so the script gets the value and "
                       "not the text; where the text is meant, write it without the percent "
                       "signs",
                   Code::kCmdVariable);
      return;
  }
}

// The escape in "^|" is the advice itself: only one before a plain
// character changes the text.
bool EscapesPlainCharacter(const model::CmdSpecial& special) {
  // The empty value has to be tested first: find with an empty string returns 0, which would make
  // it look like one of the listed characters. "^a" counts as an escape to report, "^&" does not.
  return special.value.empty() || std::string("|&<>^%").find(special.value) == std::string::npos;
}

}  // namespace

// Goes by the default file associations, not by those of a described host.
bool IsBatchFile(const std::string& program) {
  const std::optional<model::ShellOpen> open = model::ShellAssociations::Default(program);
  return open && open->kind == model::ShellOpen::Kind::kBatch;
}

void CheckBatchLine(const CheckedIni& file, int line, const std::string& program,
                    const std::string& parameters, Findings& findings) {
  if (!IsBatchFile(program))
    return;
  // In Shift-JIS the second byte of a character can equal '|' or '^': the katakana 0x83 0x7C ends
  // in the byte of '|'. Read as single bytes, it would be reported as a pipe. Only the front page,
  // the described host's if there is one, decides.
  const text::CodePage cp = file.codePages.empty() || file.codePages.front() != 932
                                ? text::CodePage::SingleByte()
                                : text::CodePage::ShiftJis();
  // cmd.exe sees the placeholders replaced, by folders as typical hosts have them.
  std::string installFolder = kTypicalInstallFolder;
  installFolder.pop_back();  // without its trailing backslash, as Ambrel puts it
  // The placeholders are replaced before parsing, because their own '<' and '>' would otherwise be
  // read as redirections.
  std::string replaced = text::mbcs::ReplaceAll(cp, parameters, "<TargetDir>", installFolder);
  replaced = text::mbcs::ReplaceAll(cp, replaced, "<Share>", "C:\\ProgramData\\Velmora\\Tarnwick");
  const model::CmdLine parsed = model::ParseCmdLine(cp, replaced, model::DefaultCmdVariable);
  bool reportedEscape = false;
  for (const model::CmdSpecial& special : parsed.specials) {
    // One finding covers all escapes of a line, and an escape before an operator does not use it
    // up. The other kinds are reported each time they occur.
    if (special.kind == Kind::kEscape) {
      if (reportedEscape || !EscapesPlainCharacter(special))
        continue;
      reportedEscape = true;
    }
    ReportSpecial(file, line, parsed, special, findings);
  }
}

}  // namespace packcheck

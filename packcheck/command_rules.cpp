/*
 * Checks what a package's ini file asks Ambrel to run and which .sys file it would deploy, and
 * adds the results to the caller's Findings. CheckCommandList walks the numbered entries in order,
 * remembers why the list ended, and splits each live command at its first '|' into a file part and
 * parameters. CheckProgramPart looks up the file part in the package folder, and its result tells
 * CheckParameters whether a lone quote has already been explained. ReportMisreadCommandKey and
 * CheckDriverFile work apart from that walk, one on a single ini key, the other on the folder's
 * files.
 */
#include "packcheck/command_rules.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "model/shell_associations.h"
#include "packcheck/batch_line_rules.h"
#include "packcheck/locale_table.h"
#include "platform/windows_names.h"
#include "text/code_page.h"
#include "text/mbcs_text.h"

namespace packcheck {
namespace {

using ambrel::CommandKey;
using ambrel::kEndMarker;
constexpr const char* kTargetDir = ambrel::kTargetDirPlaceholder;
constexpr const char* kShare = ambrel::kSharePlaceholder;

// The underscore counts too, whatever the name says. Plain range tests do not depend on the C
// locale and are false for bytes from 0x80 up, whether char is signed or not.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Compares whole parts between slashes of either kind, so "..\kit.cmd" and "a/../b" match while
// "a..b\kit.cmd" does not.
bool HasParentPart(const std::string& path) {
  std::size_t begin = 0;
  // begin may equal the size, after a trailing slash or for an empty path: substr then yields an
  // empty part. After the last part begin is size + 1, which ends the loop.
  while (begin <= path.size()) {
    std::size_t end = path.find_first_of("\\/", begin);
    if (end == std::string::npos)
      end = path.size();
    if (path.substr(begin, end - begin) == "..")
      return true;
    begin = end + 1;
  }
  return false;
}

// Looks for '<', a name of letters, digits or underscores, then '>'. Takes the whole command,
// because a placeholder can stand in the file part as well as in the parameters.
void CheckPlaceholders(const CheckedIni& file, int line, const std::string& command,
                       Findings& findings) {
  // The search resumes one character after the last '<', not after the token, so in "<<TargetDir>"
  // the second '<' is still examined.
  for (std::size_t open = command.find('<'); open != std::string::npos;
       open = command.find('<', open + 1)) {
    std::size_t close = open + 1;
    while (close < command.size() && IsAsciiLetterOrDigit(command[close]))
      ++close;
    // Leaves alone "<>" and a '<' whose name is not closed at once. Input redirection such as
    // "<in.txt" passes, since the scan stops at the '.'.
    if (close == open + 1 || close >= command.size() || command[close] != '>')
      continue;
    const std::string token = command.substr(open, close - open + 1);
    if (token == kTargetDir || token == kShare)
      continue;
    // The exact spellings have left the loop body above, so a match here is a placeholder written
    // in another letter case.
    if (SameName(token, kTargetDir) || SameName(token, kShare)) {
      findings.Add(file.fileName, line, Severity::kError,
                   token + " is not replaced: placeholders count letter case; write " +
                       (SameName(token, kTargetDir) ? kTargetDir : kShare),
                   Code::kPlaceholderCase);
    } else {
      findings.Add(file.fileName, line, Severity::kWarning,
                   token +
                       " is not a placeholder and is passed on as written; the placeholders "
                       "are <TargetDir> and <Share>",
                   Code::kPlaceholderUnknown);
    }
  }
}

// Decides by counting the quotes before each occurrence: an even number means it stands outside.
// In /d "<TargetDir>" one quote comes before it and it passes; in /d <TargetDir> there are none
// and it is reported.
void CheckQuotedPlaceholders(const CheckedIni& file, int line, const std::string& parameters,
                             Findings& findings) {
  for (const char* placeholder : {kTargetDir, kShare}) {
    const std::string name = placeholder;
    for (std::size_t at = parameters.find(name); at != std::string::npos;
         at = parameters.find(name, at + name.size())) {
      std::size_t quotes = 0;
      for (std::size_t i = 0; i < at; ++i)
        quotes += parameters[i] == '"';
      if (quotes % 2 == 0) {
        findings.Add(file.fileName, line, Severity::kWarning,
                     name +
                         " in the parameters stands outside quotes: install folders have "
                         "blanks (C:\\Program Files (x86)\\...), so the program gets the "
                         "folder in pieces; write \"" +
                         name + "\"",
                     Code::kPlaceholderUnquoted);
        // One finding for each placeholder is enough, however often it stands outside quotes.
        break;
      }
    }
  }
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "\"kit.cmd\" /s" or "install.cmd \"<TargetDir>\"": a file with its
// parameters behind it, the '|' forgotten.
bool ReportForgottenBar(const PackageFolder& folder, const CheckedIni& file, int line,
                        const std::string& program, Findings& findings) {
  std::string named;
  std::string rest;
  if (!program.empty() && program.front() == '"') {
    const std::size_t close = program.find('"', 1);
    // Only a blank right behind the closing quote suggests parameters. A name quoted as a whole,
    // with nothing after it, is left to the general quote check in CheckProgramPart.
    if (close == std::string::npos || close + 1 >= program.size() || program[close + 1] != ' ')
      return false;
    named = program.substr(1, close - 1);
    // For "kit.cmd" /s the closing quote is at index 8, so named is kit.cmd and rest is /s.
    rest = TrimBlanks(program.substr(close + 1));
  } else {
    // The longest name before a blank that the package holds.
    for (std::size_t blank = program.find(' '); blank != std::string::npos;
         blank = program.find(' ', blank + 1)) {
      const std::optional<std::string> found = folder.Find(program.substr(0, blank));
      if (found && !folder.IsFolder(*found)) {
        // A later match overwrites an earlier one, so the longest name wins: with files "my" and
        // "my tool.exe" in the package, "my tool.exe /s" gives "my tool.exe" and "/s".
        named = program.substr(0, blank);
        rest = TrimBlanks(program.substr(blank + 1));
      }
    }
    // If the package holds the whole text as a name, the blank belongs to that name and no bar is
    // missing.
    if (named.empty() || folder.Find(program))
      return false;
  }
  if (rest.empty())
    return false;
  findings.Add(file.fileName, line, Severity::kError,
               "the file part " + program +
                   " holds the parameters too: the '|' between the file and its parameters is "
                   "missing, so no such file is found and Ambrel ends with exit 3; write " +
                   named + "|" + rest,
               Code::kCommandBarMissing);
  return true;
}

// "tool1.exe\"|\"<TargetDir>\"": quotes around the whole value are dropped
// by the profile call, which leaves one on the file's name. The shell still
// finds a program so named, while cmd.exe finds no batch file.
bool ReportQuoteLeftOnName(const PackageFolder& folder, const CheckedIni& file, int line,
                           const std::string& program, const std::string& parameters,
                           Findings& findings) {
  // Accepts exactly one quote, and only as the last character: in tool1.exe" the first quote is at
  // index 9, which is also the last index.
  if (program.size() < 2 || program.back() != '"' || program.find('"') != program.size() - 1)
    return false;
  const std::string named = program.substr(0, program.size() - 1);
  const std::optional<std::string> found = folder.Find(named);
  // Without such a file in the package the quote is not explained this way, and CheckProgramPart
  // goes on to its general finding about quotes.
  if (!found || folder.IsFolder(*found))
    return false;
  const bool batch = IsBatchFile(named);
  // The quote that was dropped at the end of the value also closed the parameters. If "<TargetDir>
  // is left with one quote, the count is odd and the suggested line gets its closing quote back.
  findings.Add(file.fileName, line, batch ? Severity::kError : Severity::kWarning,
               "the profile call drops the quotes around the whole value, which leaves the file "
               "part " +
                   program + " with a quote at its end: " +
                   (batch ? std::string("cmd.exe does not find the batch file so named (exit "
                                        "9009), and Ambrel ends with exit 3")
                          : std::string("the shell still starts " + named + ", by chance")) +
                   "; quote the parameters only, not the file: write " + named + "|" + parameters +
                   (std::count(parameters.begin(), parameters.end(), '"') % 2 != 0 ? "\"" : ""),
               Code::kCommandQuotedFile);
  return true;
}

// How the shell opens the file by Windows' default associations: a type
// with no program fails; a script that opens in an editor never runs.
void CheckFileType(const std::string& ini, int line, const std::string& program,
                   Findings& findings) {
  const std::string extension = model::FileExtension(program);
  // A type whose default program runs it, rather than opening it for editing, matches neither
  // branch and gets no finding.
  const std::optional<model::ShellOpen> open = model::ShellAssociations::Default(program);
  if (!open) {
    const std::string type = extension.empty() ? std::string("a file without extension")
                                               : std::string("a ") + extension + " file";
    findings.Add(ini, line, Severity::kWarning,
                 program + " is " + type +
                     ", which needs a program Windows does not bring: where none is registered "
                     "for it the start fails and Ambrel ends with exit 3; start it from a .cmd "
                     "file with its program named, or describe the host with --host open" +
                     (extension.empty() ? std::string(".EXT") : extension) + "=PROGRAM",
                 Code::kCommandFileAssociation);
  } else if (open->opensForEditing) {
    findings.Add(ini, line, Severity::kError,
                 program + " is opened, not run: Windows opens a " + extension + " file in " +
                     open->program +
                     ", and Ambrel waits until it is closed (where no program is registered "
                     "for " +
                     extension +
                     ", as under Wine, the start fails and Ambrel ends with exit 3); start it "
                     "from a .cmd file",
                 Code::kCommandFileType);
  }
}

// `quoteLeftOnName`: the lone quote is the other half of one the file part
// kept, as the program reads its arguments.
void CheckParameters(const CheckedIni& file, int line, const std::string& program,
                     const std::string& parameters, bool quoteLeftOnName, Findings& findings) {
  // A lone quote whose other half stayed on the file name has been reported by
  // ReportQuoteLeftOnName; a second finding would tell the author to close a quote that is not the
  // cause.
  if (!quoteLeftOnName && std::count(parameters.begin(), parameters.end(), '"') % 2 != 0) {
    findings.Add(file.fileName, line, Severity::kError,
                 "the parameters " + Quoted(parameters) +
                     " have unbalanced quotes: the program reads everything from the lone quote "
                     "on as one argument, so it is not given what was meant; close the quote",
                 Code::kCommandQuotes);
  }
  const std::string name = text::mbcs::FoldAscii(FileNameOf(program));
  // The length test keeps substr in range and also rules out a file named just ".msi".
  const bool installerPackage = name.size() > 4 && name.substr(name.size() - 4) == ".msi";
  if (name != "msiexec" && name != "msiexec.exe" && !installerPackage)
    return;
  // Both sides are in lower case, so /NoRestart counts as well. The option is searched for
  // anywhere in the parameters.
  if (text::mbcs::FoldAscii(parameters).find("/norestart") == std::string::npos) {
    findings.Add(
        file.fileName, line, Severity::kWarning,
        "Windows Installer without /norestart may restart the system (exit 1641), and Ambrel "
        "takes an exit code other than 0 as failure (exit 3); add /norestart",
        Code::kCommandMsiRestart);
  }
}

// True where the file part keeps a quote of one around the whole value.
bool CheckProgramPart(const PackageFolder& folder, const CheckedIni& file, int line,
                      const std::string& program, const std::string& parameters,
                      Findings& findings) {
  // The two special cases come before the general quote test because their text holds quotes too,
  // and they can name the exact line to write. Each exit leaves after at most one finding about
  // the file part.
  if (ReportForgottenBar(folder, file, line, program, findings))
    return false;
  if (ReportQuoteLeftOnName(folder, file, line, program, parameters, findings))
    return true;
  if (program.find('"') != std::string::npos) {
    findings.Add(file.fileName, line, Severity::kError,
                 "the file part " + program +
                     " holds quotes, which become part of the file name: the file is never "
                     "found and Ambrel ends with exit 3; write it without quotes (blanks in it "
                     "need none)",
                 Code::kCommandQuotedFile);
    return false;
  }
  // A placeholder or an absolute path leads to a place outside the package, so looking it up in
  // the folder would report files as missing that may well exist.
  if (program.find('<') != std::string::npos || !IsRelativePath(program))
    return false;
  if (HasParentPart(program)) {
    findings.Add(file.fileName, line, Severity::kWarning,
                 program +
                     " reaches out of the package folder with '..': it is found only "
                     "where the package lies beside what it names",
                 Code::kCommandParentFolder);
    return false;
  }
  // The package's names are UTF-8; an ANSI file's text is bytes of the
  // code page it is read in.
  const std::string name =
      file.ini.textIsUtf8() || !text::KnowsCodePageTables(TextCodePage(file.codePages))
          ? program
          : text::AnsiToUtf8Text(TextCodePage(file.codePages), program);
  // The converted name serves the lookup only; the findings show the file part as written. A name
  // that turns out to be a folder gets no finding here.
  const std::optional<std::string> found = folder.Find(name);
  if (!found) {
    findings.Add(file.fileName, line, Severity::kError,
                 program +
                     " is not in the package: the command cannot start and Ambrel ends "
                     "with exit 3",
                 Code::kCommandFileMissing);
  } else if (!folder.IsFolder(*found)) {
    CheckFileType(file.fileName, line, program, findings);
  }
  return false;
}

}  // namespace

// An empty path and one that begins with a forward slash count as relative. "C:tool.exe" counts as
// absolute, since only the colon in second place is looked at.
bool IsRelativePath(const std::string& path) {
  return !(!path.empty() && path[0] == '\\') && !(path.size() >= 2 && path[1] == ':');
}

// Splits the folded key into a stem and its trailing digits and judges the stem first. The caller
// must pass only keys that are not read: the last branch does not look at the number and would
// report ExcecuteFile05 as well.
bool ReportMisreadCommandKey(const std::string& file, const IniEntry& entry, Findings& findings) {
  const std::string key = text::mbcs::FoldAscii(entry.key);
  // Walks back over the digits at the end: "executefile07" leaves the stem "executefile" and the
  // number "07".
  std::size_t digits = key.size();
  while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
    --digits;
  const std::string stem = key.substr(0, digits);
  const std::string number = key.substr(digits);
  if (number.empty())
    return false;
  if (stem == "executefile" || stem == "execute_file" || stem == "excutefile") {
    // At most two digits reach stoi, so it cannot overflow. A longer number, or one outside the
    // range of entries, makes the finding suggest the first entry's key instead.
    const int n = number.size() <= 2 ? std::stoi(number) : 0;
    const std::string meant =
        CommandKey(n >= ambrel::kFirstEntry && n <= ambrel::kLastEntry ? n : ambrel::kFirstEntry);
    findings.Add(file, entry.line, Severity::kError,
                 entry.key + " is not read: Ambrel reads the spelling " + meant +
                     " (Exc-e-cute), so this command never runs",
                 Code::kCommandKeySpelling);
    return true;
  }
  if (stem == "excecutefile") {
    findings.Add(file, entry.line, Severity::kWarning,
                 entry.key +
                     " is not read: the entries are numbered with two digits, "
                     "ExcecuteFile01 to ExcecuteFile99",
                 Code::kCommandNumber);
    return true;
  }
  return false;
}

void CheckCommandList(const PackageFolder& folder, const CheckedIni& file, Findings& findings) {
  // In code page 932 the second byte of a character can have the value of '|', so the split has to
  // recognise two-byte characters. Only the first code page of the file is considered, and each
  // one other than 932 is treated as single-byte.
  const text::CodePage cp = file.codePages.empty() || file.codePages.front() != 932
                                ? text::CodePage::SingleByte()
                                : text::CodePage::ShiftJis();
  std::string endedBy;  // why the list has ended, once it has
  // Tells a list broken by a missing key from one ended in another way: entries after a gap are
  // errors, entries after END or after a bad entry are warnings.
  bool endedByGap = false;
  for (int number = ambrel::kFirstEntry; number <= ambrel::kLastEntry; ++number) {
    const std::string key = CommandKey(number);
    const ReadKey read = ReadProductKey(file, key, kCommandKeptBytes);
    // A missing key ends the list, but the walk goes on to find entries stranded behind it. With
    // 01, 02 and 04 present, 03 sets the reason and 04 is reported; with nothing after 02 there is
    // no finding.
    if (!read.value) {
      if (endedBy.empty()) {
        endedBy = "at the missing " + key;
        endedByGap = true;
      }
      continue;
    }
    // The first reason is kept, so each later entry is reported against the place where the list
    // really ended, and its content is not checked.
    if (!endedBy.empty()) {
      findings.Add(file.fileName, read.line, endedByGap ? Severity::kError : Severity::kWarning,
                   key + " is never run: the list ends " + endedBy,
                   endedByGap ? Code::kCommandGap : Code::kCommandAfterEnd);
      continue;
    }
    const std::string& command = *read.value;
    if (command == kEndMarker) {
      endedBy = "with END in " + key;
      continue;
    }
    // Empty is not the same as missing: the key exists, so this entry gets its own error and later
    // ones count as standing after the end, not after a gap.
    if (command.empty()) {
      findings.Add(file.fileName, read.line, Severity::kError,
                   key +
                       " is empty: the list stops here and Ambrel ends with exit 3; write END "
                       "to end the list",
                   Code::kCommandEmpty);
      endedBy = "at the empty " + key;
      continue;
    }
    // The exact marker was handled above, so what matches here is a spelling such as "End".
    if (SameName(command, kEndMarker)) {
      findings.Add(file.fileName, read.line, Severity::kError,
                   Quoted(command) +
                       " is not the marker END (letter case counts): Ambrel runs it as a "
                       "command, which cannot start, and ends with exit 3",
                   Code::kCommandEndCase);
      endedBy = "at " + Quoted(command) + " in " + key;
      continue;
    }
    CheckPlaceholders(file, read.line, command, findings);
    auto [program, parameters] = text::mbcs::SplitAtFirst(cp, command, '|');
    // Must run before CheckParameters, which needs the answer to avoid reporting the same quote
    // twice.
    const bool quoteLeftOnName =
        CheckProgramPart(folder, file, read.line, program, parameters, findings);
    CheckParameters(file, read.line, program, parameters, quoteLeftOnName, findings);
    CheckQuotedPlaceholders(file, read.line, parameters, findings);
    CheckBatchLine(file, read.line, program, parameters, findings);
  }
}

void CheckDriverFile(const PackageFolder& folder, Findings& findings) {
  auto isDriverName = [](const std::string& name) {
    // Looks only at the last four characters, so it serves for the plain names of the listing and
    // for the longer paths below.
    return name.size() > 4 && SameName(name.substr(name.size() - 4), ".sys");
  };
  std::vector<std::string> drivers;
  // The listing order is kept as it comes, because the first driver in it is the one named as
  // deployed.
  for (const FolderEntry& entry : folder.List("")) {
    if (!entry.isFolder && isDriverName(entry.name))
      drivers.push_back(entry.name);
  }
  if (drivers.size() > 1) {
    std::string others;
    for (std::size_t i = 1; i < drivers.size(); ++i)
      others += (others.empty() ? "" : ", ") + drivers[i];
    // Filed under the second driver, the first that is left out. For a.sys, b.sys and c.sys the
    // text names a.sys as deployed and "b.sys, c.sys" as not.
    findings.Add(drivers[1], 0, Severity::kWarning,
                 std::to_string(drivers.size()) + " .sys files: Ambrel deploys only " +
                     drivers.front() + ", the first in listing order; not deployed: " + others,
                 Code::kSeveralDrivers);
  }
  // Once a driver lies beside the program, others in sub-folders are not mentioned.
  if (!drivers.empty())
    return;
  for (const std::string& path : folder.FilesBelow("")) {
    if (path.find('/') != std::string::npos && isDriverName(path)) {
      findings.Add(path, 0, Severity::kWarning,
                   "the driver file lies in a sub-folder: Ambrel deploys only a .sys file "
                   "beside itself, so no driver is deployed",
                   Code::kDriverInSubfolder);
      // Returning after the first hit gives one finding for any number of such files, and keeps
      // the closing note from following the warning.
      return;
    }
  }
  findings.Add("", 0, Severity::kNote, "no .sys file beside Ambrel.ini: no driver file is deployed",
               Code::kNoDriver);
}

}  // namespace packcheck

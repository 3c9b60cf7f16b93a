/*
 * Checks one package folder from its root entries to the finished report. The names found in the
 * root decide whether the folder counts as an add-on package, a language pack, both or neither,
 * and that decision selects the rules that run and the program whose outcome is predicted. The
 * rules add to one shared Findings object, while predictions are made only when a host is
 * described. The order at the end matters: the findings are sorted, the locale list is added if it
 * is needed, and only then are they copied into the report.
 */
#include "packcheck/package_check.h"

#include <algorithm>

#include "ambrel/setup_definition.h"
#include "corvenna/installer_settings.h"
#include "packcheck/ambrel_rules.h"
#include "packcheck/argument_rules.h"
#include "packcheck/code_page_repertoire.h"
#include "packcheck/ini_file.h"
#include "packcheck/langpack_rules.h"
#include "packcheck/locale_table.h"
#include "packcheck/near_names.h"
#include "packcheck/package_folder.h"
#include "packcheck/text_encoding.h"
#include "text/mbcs_text.h"

namespace packcheck {
namespace {

constexpr const char* kAmbrelFile = ambrel::kDefinitionFileName;
constexpr const char* kTessalyFile = corvenna::kSettingsFileName;

// What the root listing tells about the package, with names spelled as on disk. Near misses are
// collected even when the right file is present; CheckPackage reports them only when it is absent.
struct DefinitionFiles {
  std::optional<std::string> ambrel;
  std::optional<std::string> tessaly;
  std::vector<std::string> ambrelNearMisses;
  std::vector<std::string> tessalyNearMisses;
  bool looksLikeLanguagePack = false;
};

// A name an author may have meant for the settings file: the right name
// with an extension added, a program's name, or a few letters off.
bool IsNearMiss(const std::string& name, const std::string& wanted,
                const std::vector<std::string>& programStems) {
  const std::string lower = text::mbcs::FoldAscii(name);
  const std::string lowerWanted = text::mbcs::FoldAscii(wanted);
  // A prefix test: rfind from position 0 can match only at the start, so "Ambrel.ini.txt" passes.
  // The exact name passes too, so callers must rule it out first.
  if (lower.rfind(lowerWanted, 0) == 0)
    return true;
  // The stems are compared with the folded name but are not folded themselves, so they must be
  // passed in folded form. This catches "Corvenna.ini", which is too many edits away from
  // Tessaly.ini.
  for (const std::string& stem : programStems) {
    if (lower.rfind(stem + ".ini", 0) == 0)
      return true;
  }
  // "Ambrle.ini" is one swap away and counts; "Ambrel.txt" needs three replacements and does not.
  return NameDistance(name, wanted) <= 2;
}

DefinitionFiles FindDefinitionFiles(const PackageFolder& folder) {
  DefinitionFiles files;
  for (const FolderEntry& entry : folder.List("")) {
    // Folders only serve the SRC test, so a folder that bears a settings file's name is never
    // taken for the file.
    if (entry.isFolder) {
      files.looksLikeLanguagePack |= SameName(entry.name, "SRC");
      continue;
    }
    // Both exact names are tested before the near misses, because IsNearMiss accepts an exact name
    // as well. Each file lands in one list at most, with Ambrel's tried first.
    if (SameName(entry.name, kAmbrelFile)) {
      files.ambrel = entry.name;
    } else if (SameName(entry.name, kTessalyFile)) {
      files.tessaly = entry.name;
    } else if (IsNearMiss(entry.name, kAmbrelFile, {"ambrel"})) {
      files.ambrelNearMisses.push_back(entry.name);
    } else if (IsNearMiss(entry.name, kTessalyFile, {"tessaly", "corvenna"})) {
      files.tessalyNearMisses.push_back(entry.name);
    }
    files.looksLikeLanguagePack |= SameName(entry.name, "Corvenna.exe");
  }
  return files;
}

// A language pack without its settings file still installs, with the
// defaults; one put into SRC is copied along as a payload file.
void ReportNoTessaly(const PackageFolder& folder, Findings& findings) {
  const std::optional<std::string> source = folder.Find("SRC");
  // SRC must be a folder before its content is looked up. Find gives the spelling on disk, which
  // the finding then shows as its file.
  const std::optional<std::string> inSource =
      source && folder.IsFolder(*source) ? folder.Find(*source + "/" + kTessalyFile) : std::nullopt;
  if (inSource) {
    findings.Add(*inSource, 0, Severity::kError,
                 "Tessaly.ini lies in SRC: Corvenna reads it only beside itself, so it takes the "
                 "defaults (no updater option, no Vek key) and copies this file into the install "
                 "folder; move it beside SRC",
                 Code::kTessalyInSrc);
    return;
  }
  findings.Add("", 0, Severity::kWarning,
               "no Tessaly.ini beside SRC: Corvenna installs with the defaults (Tarnwick's product "
               "code, no updater option, no Vek key); write one to set them",
               Code::kTessalyMissing);
}

// The table of locale ids once, after the findings that name an unknown one.
void ListKnownLocalesOnce(Findings& findings) {
  const std::vector<Finding>& all = findings.all();
  // Searches the findings made so far, so it has to run after every check that can report an
  // unknown locale. However many of those there are, the list is added once.
  if (std::any_of(all.begin(), all.end(), [](const Finding& finding) {
        return finding.code == CatalogEntryOf(Code::kLocaleUnknown).code;
      })) {
    findings.Add("", 0, Severity::kNote, "the locale ids Windows knows: " + KnownLocaleList(),
                 Code::kLocaleKnownIds);
  }
}

// The programs find their own folder by its exact name, in the ANSI code
// page and within MAX_PATH: a name the described host's code page cannot
// hold, or a path too long there, and they cannot read their own folder.
// Without a host the folder's name on the target is not known.
void CheckOwnFolder(const PackageFolder& folder, const HostDescription& host, Findings& findings) {
  const std::string name = folder.Name();
  const KnownLocale* locale = FindLocale(host.locale);
  // An unknown locale, or one whose ANSI code page is given as 0, is measured with 1252.
  const std::uint32_t codePage = locale && locale->ansiCodePage != 0 ? locale->ansiCodePage : 1252;
  const std::vector<char32_t> missing = CharactersNotHeld(codePage, name);
  if (!missing.empty()) {
    std::string list;
    for (char32_t c : missing) {
      std::string shown;
      AppendUtf8Char(shown, c);
      list += (list.empty() ? "" : ", ") + CodePointName(c) + " '" + shown + "'";
    }
    findings.Add("", 0, Severity::kError,
                 "the package folder's name holds " + list + ", which code page " +
                     std::to_string(codePage) +
                     " cannot hold: the programs cannot read their own folder there (Ambrel "
                     "exit 3, Corvenna exit 6); name the folder in ASCII",
                 Code::kPackageFolderName);
    // The length is measured only for a name the code page can hold, so a folder gets at most one
    // of the two findings.
    return;
  }
  std::string start = host.startFolder;
  // The empty test must come first, since back() needs a character. "C:\Temp" becomes "C:\Temp\",
  // and a path that already ends in a backslash stays as it is.
  if (start.empty() || start.back() != '\\')
    start += '\\';
  // The longest path the programs read: their own file beside the settings.
  const std::size_t length = AnsiLength(codePage, start + name + "\\Corvenna.exe");
  // MAX_PATH is 260 with the terminating null, so 259 bytes still fit. With "C:\Temp\" (8 bytes)
  // and "\Corvenna.exe" (13), an ASCII folder name of 238 characters passes and one of 239 is
  // reported.
  if (length >= 260) {
    findings.Add("", 0, Severity::kError,
                 "in " + start + " the package's own path is " + std::to_string(length) +
                     " bytes long, beyond the 259 of the ANSI calls: the programs cannot read "
                     "their own folder there (Ambrel exit 3, Corvenna exit 6); use a shorter "
                     "folder name or start folder",
                 Code::kPackagePathTooLong);
  }
}

}  // namespace

CheckReport CheckPackage(const std::filesystem::path& root, const CheckOptions& options) {
  CheckReport report;
  Findings findings;
  const PackageFolder folder(root);
  // A missing folder ends the check with this one finding, no predictions and the default code
  // page.
  if (!folder.Exists()) {
    findings.Add("", 0, Severity::kError, "no such folder", Code::kNoFolder);
    report.findings = findings.all();
    return report;
  }
  // Points into the caller's options and is null without a host; the rules below receive it in
  // that form.
  const HostDescription* host = options.host ? &*options.host : nullptr;
  const DefinitionFiles files = FindDefinitionFiles(folder);

  // An exact Ambrel.ini settles it. A near miss counts only when nothing in the root points to
  // Tessaly.ini, so "Ambrel.ini.txt" beside Tessaly.ini leaves a language pack only.
  const bool ambrelPackage = files.ambrel || (!files.ambrelNearMisses.empty() && !files.tessaly &&
                                              files.tessalyNearMisses.empty());
  // With both exact files the folder is both kinds. SRC or Corvenna.exe alone is the weakest sign
  // and gives way to an add-on package, which may have a SRC folder of its own.
  const bool languagePack = files.tessaly || !files.tessalyNearMisses.empty() ||
                            (!ambrelPackage && files.looksLikeLanguagePack);

  // Near misses matter only while the right file is absent: a copy named "Ambrel.ini.bak" beside
  // Ambrel.ini is not reported.
  if (!files.ambrel) {
    for (const std::string& name : files.ambrelNearMisses) {
      findings.Add(name, 0, Severity::kError,
                   "this file is not read: Ambrel reads only Ambrel.ini, and without it refuses "
                   "the add-on on every system (exit 1); rename it to Ambrel.ini",
                   Code::kMisnamedFile);
    }
  }
  if (!files.tessaly) {
    for (const std::string& name : files.tessalyNearMisses) {
      findings.Add(name, 0, Severity::kError,
                   "this file is not read: Corvenna reads only Tessaly.ini, and without it takes "
                   "the defaults (no updater option, no Vek key); rename it to Tessaly.ini",
                   Code::kMisnamedFile);
    }
  }
  // A near miss has already been reported above as the missing file, so this speaks up only when
  // there is none.
  if (languagePack && !files.tessaly && files.tessalyNearMisses.empty())
    ReportNoTessaly(folder, findings);
  for (const std::string& link : folder.LinksBelow("")) {
    findings.Add(link, 0, Severity::kWarning,
                 "a link or junction: packcheck does not follow it and checks nothing below "
                 "it, while Corvenna copies what it points to (a link back into the package "
                 "repeats until the paths run past 259 bytes); ship the files themselves",
                 Code::kLinkNotFollowed);
  }
  if (!ambrelPackage && !languagePack) {
    findings.Add("", 0, Severity::kError,
                 "neither Ambrel.ini nor Tessaly.ini is here: this is no add-on package and no "
                 "language pack",
                 Code::kNoDefinitionFile);
  }

  // Tests the exact file, not ambrelPackage: a near miss can make the folder an add-on package,
  // but its content is not checked.
  if (files.ambrel) {
    const std::optional<IniFile> ini = IniFile::Load(folder.PathOf(*files.ambrel));
    if (ini)
      report.codePage = CheckAmbrelPackage(folder, *files.ambrel, *ini, host, findings);
  }
  // Only for a pure add-on package; in a language pack the arguments go to CheckLanguagePack
  // instead.
  if (ambrelPackage && !languagePack && options.args)
    CheckAmbrelArguments(TakeSwitches(*options.args), findings);
  // Without an exact Tessaly.ini the rules still run, with a null ini and the standard file name
  // to report under.
  if (languagePack) {
    std::optional<IniFile> ini;
    if (files.tessaly)
      ini = IniFile::Load(folder.PathOf(*files.tessaly));
    report.codePage = CheckLanguagePack(folder, files.tessaly.value_or(kTessalyFile),
                                        ini ? &*ini : nullptr, host, options.args, findings);
  }

  // For the predictions, arguments that were not given count as an empty list, whereas the rules
  // above can tell the two apart.
  const std::vector<std::string> args = options.args.value_or(std::vector<std::string>());
  // A folder that is neither still runs the add-on program a user starts
  // there: Ambrel without its file refuses the system.
  if (host)
    CheckOwnFolder(folder, *host, findings);
  if (host && (ambrelPackage || !languagePack))
    report.predictions.push_back(PredictAmbrel(folder, *host, args));
  // A folder of both kinds gets two predictions, Ambrel's first.
  if (host && languagePack) {
    report.predictions.push_back(PredictCorvenna(folder, *host, args));
  }
  findings.Sort();
  // Runs after Sort, so the sort does not place this note among the other findings that have no
  // file name.
  ListKnownLocalesOnce(findings);
  report.findings = findings.all();
  return report;
}

}  // namespace packcheck

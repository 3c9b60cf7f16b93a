/*
 * Checks a language pack before it ships: its settings, the files it would install and the
 * program's arguments. CheckLanguagePack first works out the ANSI code pages of the target systems
 * from the host and the locale arguments, because the settings and payload checks both measure and
 * test texts against them. The settings go through the shared structure rules and then through
 * checks of three single values. The parts do not depend on each other's findings, and a missing
 * settings file or argument list just leaves its part out.
 */
#include "packcheck/langpack_rules.h"

#include <algorithm>
#include <string_view>

#include "corvenna/installer_settings.h"
#include "packcheck/argument_rules.h"
#include "packcheck/code_page_repertoire.h"
#include "packcheck/ini_rules.h"
#include "packcheck/locale_table.h"
#include "packcheck/rule_text.h"
#include "packcheck/text_encoding.h"
#include "platform/profile_lines.h"

namespace packcheck {
namespace {

// The shared rules look in kProductSection, the program in its own constant; the build stops if
// the two drift apart. The string_view is needed to compare the characters instead of the
// addresses of two arrays.
static_assert(std::string_view(corvenna::kSettingsSection) == kProductSection);

// Derived from the program's own buffer size, so a change there moves the checker's limit along
// with it.
constexpr std::size_t kValueKept = platform::ProfileBytesKept(corvenna::kValueBufferSize);
// The Windows limit MAX_PATH is 260 characters with the terminating null, which leaves 259.
constexpr std::size_t kLongestPath = 259;
constexpr char kPayloadFolder[] = "SRC";

// Softer than the defaults of IniRules: a missing section or a misplaced key is only a warning
// here, because the program then goes on with its defaults. The keys come from the program's own
// table, so a key added there is known here as well.
IniRules TessalyIniRules() {
  IniRules rules;
  for (const corvenna::SettingsKey& setting : corvenna::kSettingsKeys)
    rules.keys.push_back({setting.key, kValueKept});
  rules.missingSection = Severity::kWarning;
  rules.withoutSection =
      "so every key takes its default (Tarnwick's product code, no updater "
      "option, no Vek key)";
  rules.misplacedKnownKeyIsError = false;
  return rules;
}

// The host's page is added before those of the arguments, and the first page is the one lengths
// are counted in. Host locale 1041 with the arguments "1041 1033" gives 932, then 1252; the
// repeated 1041 adds nothing.
std::vector<std::uint32_t> TargetCodePages(const HostDescription* host,
                                           const std::optional<std::vector<std::string>>& args) {
  std::vector<std::uint32_t> pages;
  auto add = [&pages](std::uint32_t id) { AddAnsiCodePageOf(id, pages); };
  if (host)
    add(host->locale);
  if (args) {
    for (const std::string& arg : TakeSwitches(*args).rest) {
      // Fewer than ten digits means at most 999999999, which fits std::uint32_t and keeps stoul
      // from throwing. Other arguments are skipped silently here, as CheckArguments reports on
      // them.
      if (IsDecimal(arg) && arg.size() < 10)
        add(static_cast<std::uint32_t>(std::stoul(arg)));
    }
  }
  return pages;
}

// A value is absent when the key is missing or has no '='; the program then takes its default, so
// none of the checks below applies. A key that is present but empty is a different case and is
// checked.
void CheckSettings(const CheckedIni& file, Findings& findings) {
  const ReadKey product = ReadProductKey(file, "ProductGUID", kValueKept);
  // The empty value must be tested before the GUID form, or it would get the general message
  // instead of the one that tells what an empty name leads to.
  if (product.value && product.value->empty()) {
    findings.Add(file.fileName, product.line, Severity::kError,
                 "ProductGUID is empty: Corvenna looks for the host under the Uninstall key "
                 "itself and finds none (exit 2); leave the key out to use Tarnwick's code",
                 Code::kProductMissing);
  } else if (product.value && !IsBracedGuid(*product.value)) {
    findings.Add(file.fileName, product.line, Severity::kError,
                 "ProductGUID " + Quoted(*product.value) + " is not a braced GUID such as " +
                     kTarnwickProductCode + ": no uninstall entry has that name (exit 2)",
                 Code::kProductNotGuid);
  } else if (product.value) {
    ReportNearTarnwickCode(file.fileName, product.line, *product.value, "Corvenna", 2, findings);
  }

  const ReadKey vek = ReadProductKey(file, "AddVEK", kValueKept);
  // Compared as text, not as a number: "01" and an empty value are reported as well.
  if (vek.value && *vek.value != "0" && *vek.value != "1") {
    findings.Add(file.fileName, vek.line, Severity::kError,
                 "AddVEK " + Quoted(*vek.value) +
                     " creates no key: only exactly 1 asks for the key Vek; write 0 or 1",
                 Code::kAddvekValue);
  }

  const ReadKey option = ReadProductKey(file, "Nordane_Option", kValueKept);
  // An odd number of quotes means one has no partner. The count runs over the value as cut to
  // kValueKept, so a closing quote beyond the limit counts as missing too.
  if (option.value && std::count(option.value->begin(), option.value->end(), '"') % 2 != 0) {
    findings.Add(file.fileName, option.line, Severity::kError,
                 "Nordane_Option " + Quoted(*option.value) +
                     " has unbalanced quotes: the updater reads everything from the lone quote "
                     "on as one argument",
                 Code::kOptionQuotes);
  }
}

// The host's own folder Prop and its updater Nordane.exe: a pack entry of
// that name but of the other kind cannot be copied over it.
void CheckHostEntries(const PackageFolder& folder, const std::string& source, Findings& findings) {
  struct HostEntry {
    const char* name;
    bool isFolder;
  };
  for (const HostEntry& entry : {HostEntry{"Prop", true}, HostEntry{"Nordane.exe", false}}) {
    const std::optional<std::string> found = folder.Find(source + "/" + entry.name);
    // An entry that is absent or of the expected kind is fine; only a file named Prop or a folder
    // named Nordane.exe goes on to the finding.
    if (!found || folder.IsFolder(*found) == entry.isFolder)
      continue;
    findings.Add(*found, 0, Severity::kError,
                 std::string("a ") + (entry.isFolder ? "file" : "folder") +
                     " where the host has its " + (entry.isFolder ? "folder " : "program ") +
                     entry.name +
                     ": the copy cannot put one over the other, so Corvenna ends with exit " +
                     (entry.isFolder ? "4" : "3") + "; " +
                     (entry.isFolder ? "put the files for Prop into the folder SRC\\Prop"
                                     : "ship Nordane.exe as a file, or not at all"),
                 Code::kSrcOverHost);
  }
}

void CheckPayload(const PackageFolder& folder, const HostDescription* host,
                  const std::vector<std::uint32_t>& codePages, Findings& findings) {
  const std::optional<std::string> source = folder.Find(kPayloadFolder);
  // A file named SRC counts as no folder. Both early returns leave out the checks below, which
  // need at least one file.
  if (!source || !folder.IsFolder(*source)) {
    findings.Add("", 0, Severity::kWarning,
                 "no folder SRC beside Tessaly.ini: the pack installs nothing", Code::kSrcMissing);
    return;
  }
  const std::vector<std::string> files = folder.FilesBelow(*source);
  if (files.empty()) {
    findings.Add(*source, 0, Severity::kWarning, "SRC holds no files: the pack installs nothing",
                 Code::kSrcEmpty);
    return;
  }
  CheckHostEntries(folder, *source, findings);
  const std::string installFolder = host ? host->installFolder : kTypicalInstallFolder;
  // The same fallback to 1252 as for the settings, for a pack whose target systems are not known.
  const std::uint32_t lengthPage = codePages.empty() ? 1252 : codePages.front();
  for (const std::string& path : files) {
    // Takes off the source folder and the separator: "SRC/Prop/a.txt" becomes "Prop/a.txt". Under
    // C:\X that is installed as C:\X\Prop\a.txt, 15 bytes.
    const std::string below = path.substr(source->size() + 1);
    // The copy puts a separator of its own behind a folder that lacks one.
    const bool separated = !installFolder.empty() && installFolder.back() == '\\';
    std::string installed = installFolder + (separated ? "" : "\\") + below;
    std::replace(installed.begin(), installed.end(), '/', '\\');
    const std::size_t length = AnsiLength(lengthPage, installed);
    if (length > kLongestPath) {
      findings.Add(path, 0, Severity::kWarning,
                   "installed as " + installed + ", a path of " + std::to_string(length) +
                       " bytes: longer than 259, so the copy fails (exit 3 or 4); keep the "
                       "paths below SRC shorter",
                   Code::kSrcPathLong);
    }
    for (std::uint32_t codePage : codePages) {
      if (!KnowsCodePage(codePage))
        continue;
      // Only the part below SRC is tested, as the pack decides nothing about the install folder.
      // The first missing character is enough for the message, unlike the full list given for
      // settings values.
      const std::vector<char32_t> missing = CharactersNotHeld(codePage, below);
      if (missing.empty())
        continue;
      std::string shown;
      AppendUtf8Char(shown, missing.front());
      findings.Add(path, 0, Severity::kError,
                   "the name holds " + CodePointName(missing.front()) + " '" + shown +
                       "', which code page " + std::to_string(codePage) +
                       " cannot hold: Corvenna cannot copy the file on such a system (exit 4)",
                   Code::kCodePage);
    }
    std::error_code error;
    // The overload with an error code does not throw, so a file whose status cannot be read just
    // gets no finding here. On Windows a missing write permission stands for the read-only
    // attribute.
    const auto perms = std::filesystem::status(folder.PathOf(path), error).permissions();
    if (!error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
      findings.Add(path, 0, Severity::kWarning,
                   "the file is read-only: its installed copy takes the attribute over and "
                   "stays read-only",
                   Code::kSrcReadOnly);
    }
  }
}

void CheckArguments(const std::vector<std::string>& commandLine, Findings& findings) {
  // The switches leave the list by Corvenna's own code before the locales.
  const ProgramArguments args = TakeSwitches(commandLine);
  CheckSwitches(args, findings);
  for (const std::string& arg : args.rest) {
    // Tested before the locale check and left with `continue`, so "1041,1033" gets the one message
    // that explains the comma and not a second one about a bad number.
    if (arg.find(',') != std::string::npos) {
      findings.Add("", 0, Severity::kError,
                   "argument " + Quoted(arg) +
                       " is one locale number to Corvenna and never matches, so the pack is "
                       "refused on every system (exit 8); give the numbers as arguments of "
                       "their own, separated by blanks",
                   Code::kArgsComma);
      continue;
    }
    CheckLocaleNumber("", 0, "argument", arg, findings);
  }
}

}  // namespace

std::uint32_t CheckLanguagePack(const PackageFolder& folder, const std::string& fileName,
                                const IniFile* ini, const HostDescription* host,
                                const std::optional<std::vector<std::string>>& args,
                                Findings& findings) {
  const std::vector<std::uint32_t> codePages = TargetCodePages(host, args);
  if (ini) {
    // CheckedIni holds a copy of the file, so the pointers that the checks take into it stay valid
    // until this block ends.
    CheckedIni file{fileName, *ini, codePages};
    CheckIniStructure(file, TessalyIniRules(), findings);
    CheckSettings(file, findings);
  }
  CheckPayload(folder, host, codePages, findings);
  if (args)
    CheckArguments(*args, findings);
  // With no target pages this is 1252, so the caller has a page to convert the findings' ANSI
  // texts with in either case.
  return TextCodePage(codePages);
}

}  // namespace packcheck

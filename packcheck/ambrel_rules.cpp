/*
 * Predicts how Ambrel will treat an add-on's definition file and reports what would make it refuse
 * the add-on or compare a value otherwise than it is written. CheckAmbrelPackage first works out
 * the code pages, then runs the structure check, the checks of the target keys, and last those of
 * the command list and the driver file. They share one CheckedIni and append to one Findings. The
 * target keys are read through ReadTargetKey, so a check judges the value as Ambrel's buffer
 * leaves it, and ReportMissing stands before the use of a value that may be absent.
 */
#include "packcheck/ambrel_rules.h"

#include <algorithm>
#include <vector>

#include <string_view>

#include "ambrel/command_list.h"
#include "ambrel/locale_check.h"
#include "ambrel/setup_definition.h"
#include "ambrel/version_check.h"
#include "packcheck/command_rules.h"
#include "packcheck/ini_rules.h"
#include "packcheck/locale_table.h"
#include "packcheck/rule_text.h"
#include "text/mbcs_text.h"

namespace packcheck {
namespace {

// ReadProductKey and ProductLine are called below without a section name, so the build stops if
// Ambrel's section and kProductSection ever differ.
static_assert(std::string_view(ambrel::kDefinitionSection) == kProductSection);

// Tarnwick numbers its releases major.minor.patch.
constexpr std::size_t kHostVersionParts = 3;

// A target key as Ambrel reads it, cut where its own buffer cuts it.
ReadKey ReadTargetKey(const CheckedIni& file, std::string_view key) {
  // Names match exactly: a key passed in must be spelled as in kTargetKeys, whose entry gives the
  // buffer size that decides how many bytes are kept.
  for (const ambrel::TargetKey& target : ambrel::kTargetKeys) {
    if (key == target.key)
      return ReadProductKey(file, key, platform::ProfileBytesKept(target.bufferSize));
  }
  return ReadKey{};  // no key of Ambrel's
}

// Pairs the target keys and the numbered command keys with the bytes kept of their values, as the
// key list for CheckIniStructure.
IniRules AmbrelIniRules(const std::string& fileName) {
  IniRules rules;
  for (const ambrel::TargetKey& target : ambrel::kTargetKeys)
    rules.keys.push_back({target.key, platform::ProfileBytesKept(target.bufferSize)});
  for (int number = ambrel::kFirstEntry; number <= ambrel::kLastEntry; ++number)
    rules.keys.push_back({ambrel::CommandKey(number), kCommandKeptBytes});
  // ReportMissing stays silent when the section is absent and relies on this error to tell the
  // user.
  rules.missingSection = Severity::kError;
  rules.withoutSection =
      "so every key takes its default and the add-on is refused on every "
      "system (exit 1)";
  // The callback leaves this function inside the rules, so it holds its own copy of the file name
  // instead of a reference to the parameter.
  rules.reportUnknownKey = [fileName](const IniEntry& entry, Findings& findings) {
    return ReportMisreadCommandKey(fileName, entry, findings);
  };
  return rules;
}

// The ANSI code pages of the systems the list names, the described host's first.
std::vector<std::uint32_t> TargetCodePages(const CheckedIni& file, const HostDescription* host) {
  // The order matters to users of the list: CheckBatchLine looks only at the front entry, which is
  // why the host's locale is added before the listed ones.
  std::vector<std::uint32_t> pages;
  auto add = [&pages](std::uint32_t id) { AddAnsiCodePageOf(id, pages); };
  if (host)
    add(host->locale);
  const ReadKey list = ReadTargetKey(file, "LocaleID");
  if (list.value) {
    for (const std::string& item :
         ambrel::LocaleListItems(text::CodePage::SingleByte(), *list.value)) {
      // At most nine digits pass, so the largest number is 999999999, which fits 32 bits and
      // cannot overflow. Other items add no page here; CheckLocaleList passes them on for
      // checking.
      if (IsDecimal(item) && item.size() < 10)
        add(static_cast<std::uint32_t>(std::stoul(item)));
    }
  }
  return pages;
}

// Returns true when the key has no value, and the caller must then stop before it dereferences
// read.value. A key that is present but empty has a value and gives false, because for most target
// keys an empty value means no restriction. The hint is appended only where there is one.
bool ReportMissing(const CheckedIni& file, const ReadKey& read, const std::string& key,
                   const std::string& consequence, const std::string& emptyHint, Code code,
                   Findings& findings) {
  if (read.value)
    return false;
  if (ProductLine(file) == 0)
    return true;  // the missing section has been reported
  findings.Add(file.fileName, read.line, Severity::kError,
               "no " + key + ": " + consequence + (emptyHint.empty() ? "" : "; " + emptyHint),
               code);
  return true;
}

void CheckLocaleList(const CheckedIni& file, Findings& findings) {
  const ReadKey read = ReadTargetKey(file, "LocaleID");
  if (ReportMissing(file, read, "LocaleID", "Ambrel refuses the add-on on every system (exit 1)",
                    "write LocaleID= to accept every locale, or list the locale numbers",
                    Code::kLocaleMissing, findings))
    return;
  // The list is split by Ambrel's own function, so the items checked are the ones Ambrel would
  // compare.
  for (const std::string& item :
       ambrel::LocaleListItems(text::CodePage::SingleByte(), *read.value)) {
    // An empty LocaleID accepts every locale, so an empty item is no mistake.
    if (!item.empty())
      CheckLocaleNumber(file.fileName, read.line, "locale item", item, findings);
  }
}

// The tests run from the coarsest to the finest, and the else chain lets one code draw only one of
// the findings made here.
void CheckProductCode(const CheckedIni& file, Findings& findings) {
  const ReadKey read = ReadTargetKey(file, "ProductGUID");
  if (ReportMissing(file, read, "ProductGUID",
                    "Ambrel finds no installed product and refuses the add-on (exit 2)", "",
                    Code::kProductMissing, findings))
    return;
  const std::string& code = *read.value;
  // Unlike the other target keys, an empty value here does not mean that anything is accepted.
  if (code.empty()) {
    findings.Add(file.fileName, read.line, Severity::kError,
                 "ProductGUID is empty: Ambrel finds no installed product and refuses the "
                 "add-on (exit 2)",
                 Code::kProductMissing);
  } else if (!IsBracedGuid(code)) {
    findings.Add(file.fileName, read.line, Severity::kError,
                 "ProductGUID " + Quoted(code) + " is not a braced GUID such as " +
                     kTarnwickProductCode +
                     ": no uninstall entry has that name, so the add-on is refused (exit 2)",
                 Code::kProductNotGuid);
  } else if (!SameName(code, kTarnwickProductCode) &&
             !ReportNearTarnwickCode(file.fileName, read.line, code, "Ambrel", 2, findings)) {
    // Reached only for a well-formed GUID that is another product's and for which
    // ReportNearTarnwickCode returned false, so a near miss does not get this note as well.
    findings.Add(file.fileName, read.line, Severity::kNote,
                 "ProductGUID " + code + " is not Tarnwick's product code " + kTarnwickProductCode,
                 Code::kProductNotTarnwick);
  }
}

void CheckFeature(const CheckedIni& file, const HostDescription* host, Findings& findings) {
  const ReadKey read = ReadTargetKey(file, "TargetFeature");
  if (ReportMissing(file, read, "TargetFeature",
                    "Ambrel refuses the add-on on every system (exit 5)",
                    "write TargetFeature= to accept any feature", Code::kFeatureMissing, findings))
    return;
  const std::string& feature = *read.value;
  // A separator means that the value was written as a list. The letter case test is skipped then,
  // since the whole text can match no single feature.
  if (feature.find_first_of(",;|") != std::string::npos) {
    findings.Add(file.fileName, read.line, Severity::kError,
                 "TargetFeature " + Quoted(feature) +
                     " is compared as one text with the host's InstallFeature, not as a list: "
                     "no host has that feature (exit 5)",
                 Code::kFeatureList);
    return;
  }
  // "Full" is compared even without a described host; the host's own feature joins it when known.
  std::vector<std::string> known = {"Full"};
  if (host && host->feature)
    known.push_back(*host->feature);
  for (const std::string& name : known) {
    // "full" against "Full" is unequal yet the same name, so it is reported. A feature unlike the
    // known names passes without a finding.
    if (feature != name && SameName(feature, name)) {
      findings.Add(file.fileName, read.line, Severity::kError,
                   "TargetFeature " + Quoted(feature) + " differs from the feature " + name +
                       " only in letter case: the comparison counts case, so a host with " + name +
                       " is refused (exit 5)",
                   Code::kFeatureCase);
      // The host's feature may be "Full" too, and stopping here keeps the same mistake from being
      // reported twice.
      return;
    }
  }
}

// Splits at every dot and keeps empty parts: "1..2" gives "1", "" and "2". Even an empty text
// gives one part, so the result is never empty.
std::vector<std::string> VersionParts(const std::string& version) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = version.find('.', begin);
    parts.push_back(version.substr(begin, end == std::string::npos ? end : end - begin));
    if (end == std::string::npos)
      return parts;
    begin = end + 1;
  }
}

// Needs read.value to be set, which the caller ensures. Only the first faulty part is reported.
void CheckVersionParts(const CheckedIni& file, const ReadKey& read, const std::string& key,
                       Findings& findings) {
  for (const std::string& part : VersionParts(*read.value)) {
    if (!IsDecimal(part)) {
      std::string dotted = *read.value;
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      const std::vector<std::string> dottedParts = VersionParts(dotted);
      // "2,1,0" has no dots and is one part that is no number. With its commas turned into dots
      // all parts are decimal, so "2.1.0" is suggested; "2,x" gets no such advice.
      const bool commas =
          dotted != *read.value && std::all_of(dottedParts.begin(), dottedParts.end(), IsDecimal);
      findings.Add(
          file.fileName, read.line, Severity::kWarning,
          "part " + Quoted(part) + " of " + key + " " + *read.value +
              " is not a plain number: only the digits at its start count (2a counts as 2, "
              "beta as 0)" +
              (commas ? "; the parts are separated by dots: write " + dotted : std::string()),
          Code::kVersionText);
      return;
    }
    // A lone "0" is fine. "05" is reported as counting as 5, and "00", which has no other digit,
    // as 0.
    if (part.size() > 1 && part.front() == '0') {
      findings.Add(file.fileName, read.line, Severity::kWarning,
                   "part " + Quoted(part) + " of " + key + " " + *read.value +
                       " has a leading zero: parts compare as numbers, so " + part + " counts as " +
                       (part.find_first_not_of('0') == std::string::npos
                            ? std::string("0")
                            : part.substr(part.find_first_not_of('0'))) +
                       "; write it without",
                   Code::kVersionLeadingZero);
      return;
    }
  }
}

void CheckVersionRange(const CheckedIni& file, const HostDescription* host, Findings& findings) {
  const ReadKey max = ReadTargetKey(file, "TargetVersion_Max");
  const ReadKey min = ReadTargetKey(file, "TargetVersion_Min");
  // Both keys are looked up before any return, so a file that lacks both gets both findings.
  const bool maxMissing = ReportMissing(
      file, max, "TargetVersion_Max", "Ambrel refuses the add-on on every system (exit 6)",
      "write TargetVersion_Max= for no upper limit", Code::kVersionMissing, findings);
  const bool minMissing = ReportMissing(
      file, min, "TargetVersion_Min", "Ambrel refuses the add-on on every system (exit 6)",
      "write TargetVersion_Min= for no lower limit", Code::kVersionMissing, findings);
  if (!minMissing && !min.value->empty())
    CheckVersionParts(file, min, "TargetVersion_Min", findings);
  // Without an upper limit there is no range to compare and no patch release to shut out, but the
  // lower limit has been checked by now.
  if (maxMissing || max.value->empty())
    return;
  CheckVersionParts(file, max, "TargetVersion_Max", findings);

  // Equal limits are allowed: they accept exactly one version.
  if (!minMissing && !min.value->empty() && ambrel::CompareVersions(*min.value, *max.value) > 0) {
    findings.Add(file.fileName, min.line, Severity::kError,
                 "TargetVersion_Min " + *min.value + " is later than TargetVersion_Max " +
                     *max.value + ": no installed version is accepted",
                 Code::kVersionRangeEmpty);
    return;
  }
  // The number of parts in the host's version decides when a limit is too short; three are assumed
  // when it is unknown.
  const std::size_t hostParts =
      host && host->version ? VersionParts(*host->version).size() : kHostVersionParts;
  const std::vector<std::string> parts = VersionParts(*max.value);
  // Parts that are no plain numbers have been reported; no advice is built on them.
  if (parts.size() < hostParts && std::all_of(parts.begin(), parts.end(), IsDecimal)) {
    // With three host parts, "2.4" gives the example "2.4.1" and the advice "2.4.99". "2" gives
    // "2.0.1" and "2.99.99": only the last added part of the example is 1, those before it are 0.
    std::string patch = *max.value;
    std::string highest = *max.value;
    for (std::size_t i = parts.size(); i < hostParts; ++i) {
      patch += i + 1 == hostParts ? ".1" : ".0";
      highest += ".99";
    }
    findings.Add(file.fileName, max.line, Severity::kWarning,
                 "TargetVersion_Max " + *max.value + " shuts out its own patch releases: " + patch +
                     " counts as later than " + *max.value + " (exit 7); write " + highest +
                     " (or the last patch release) to accept them",
                 Code::kVersionMaxPatch);
  }
}

}  // namespace

std::uint32_t CheckAmbrelPackage(const PackageFolder& folder, const std::string& fileName,
                                 const IniFile& ini, const HostDescription* host,
                                 Findings& findings) {
  CheckedIni file{fileName, ini, {}};
  // The pages must be set before the checks below, which get them through the file, and before
  // TextCodePage picks the result from them.
  file.codePages = TargetCodePages(file, host);
  CheckIniStructure(file, AmbrelIniRules(fileName), findings);
  CheckLocaleList(file, findings);
  CheckProductCode(file, findings);
  CheckFeature(file, host, findings);
  CheckVersionRange(file, host, findings);
  CheckCommandList(folder, file, findings);
  CheckDriverFile(folder, findings);
  return TextCodePage(file.codePages);
}

}  // namespace packcheck

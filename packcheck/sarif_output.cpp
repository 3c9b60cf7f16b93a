/*
 * Writes a check report as one SARIF 2.1.0 document, built by joining strings. ReportSarif turns
 * each finding and each prediction into a result and collects their codes on the way; the rules
 * are made from those codes afterwards, so both loops must run before the rules are built. Text is
 * escaped for JSON as it enters a piece, and the pieces are then joined without further escaping.
 */
#include "packcheck/sarif_output.h"

#include <cstdio>
#include <set>

#include "packcheck/findings.h"
#include "packcheck/json_text.h"
#include "packcheck/prediction_text.h"
#include "program_version.h"

namespace packcheck {
namespace {

constexpr char kSchema[] = "https://json.schemastore.org/sarif-2.1.0.json";

// A URI reference of the path: '/' between names, and every byte outside
// the unreserved characters percent-encoded (so blanks and UTF-8 names too).
std::string UriOfPath(const std::string& utf8Path) {
  std::string uri;
  for (char c : utf8Path) {
    // Without the unsigned value a byte past ASCII could be widened as a negative number and print
    // as more than two hex digits. A blank gives %20, and the UTF-8 bytes C3 A9 give %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/') {
      uri += '/';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri;
}

// The message arrives as finished JSON, quotes included, and must not be escaped again. The level
// is inserted as it stands, so it has to be a SARIF level name such as "error" or "note".
std::string Result(const std::string& code, const char* level, const std::string& messageJson,
                   const std::string& shownPath, int line, std::uint32_t codePage, bool escaped) {
  const std::string uri = UriOfPath(Utf8Text(shownPath, codePage, escaped));
  std::string location =
      "{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" + JsonString(uri) + "}" +
      (line > 0 ? ",\"region\":{\"startLine\":" + std::to_string(line) + "}" : std::string()) +
      "}}";
  return "{\"ruleId\":" + JsonString(code) + ",\"level\":\"" + level +
         "\",\"message\":{\"text\":" + messageJson + "},\"locations\":[" + location + "]" +
         (escaped ? ",\"properties\":{\"escapedBytes\":true}}" : "}");
}

// The rule of a code: its summary, its usual level and its section of the
// guide. The guide has no absolute address (it ships beside the programs),
// and helpUri must be one: the section goes into the rule's help text and
// its property bag, as a reference against the folder the guide ships in.
std::string Rule(const std::string& code) {
  const CatalogEntry* entry = FindCatalogEntry(code);
  // A code the catalog does not know still gets a rule with its id, so every result's ruleId has
  // an entry in the list.
  if (!entry)
    return "{\"id\":" + JsonString(code) + "}";
  const std::string section = std::string(kGuidePath) + "#" + entry->anchor;
  const std::string help = "The author's guide explains it: " + section +
                           " (the guide lies beside the programs and in the source tree).";
  const std::string markdown = "The author's guide explains it: [" + section + "](" + section +
                               ") (the guide lies beside the programs and in the source tree).";
  return "{\"id\":" + JsonString(code) +
         ",\"shortDescription\":{\"text\":" + JsonString(entry->summary) +
         "},\"help\":{\"text\":" + JsonString(help) + ",\"markdown\":" + JsonString(markdown) +
         "},\"defaultConfiguration\":{\"level\":\"" + SeverityName(entry->level) +
         "\"},\"properties\":{\"guideSection\":" + JsonString(section) + "}}";
}

}  // namespace

std::string ReportSarif(const std::string& folder, const CheckReport& report,
                        const std::string& hostText) {
  // A set, so a code used by many findings yields one rule, and the rules come out in sorted
  // order.
  std::set<std::string> codes;
  std::string results;
  auto add = [&results](const std::string& result) {
    results += (results.empty() ? "" : ",") + result;
  };
  for (const Finding& finding : report.findings) {
    codes.insert(finding.code);
    bool escaped = false;
    // Kept as a statement of its own: JsonText sets escaped, and the order in which a call's
    // arguments are evaluated is not fixed, so nesting it in the call below could pass the old
    // value.
    const std::string message = JsonText(finding.text, report.codePage, escaped);
    add(Result(finding.code, SeverityName(finding.severity), message,
               ShownPath(folder, finding.file), finding.line, report.codePage, escaped));
  }
  // Predictions share this one code, and each is placed on the package folder itself, with no file
  // or line.
  const std::string predictionCode = CatalogEntryOf(Code::kHostOutcome).code;
  for (const Prediction& prediction : report.predictions) {
    codes.insert(predictionCode);
    bool escaped = false;
    const std::string message =
        JsonText(PredictionText(prediction, hostText), report.codePage, escaped);
    add(Result(predictionCode, "note", message, ShownPath(folder, ""), 0, report.codePage,
               escaped));
  }
  std::string rules;
  for (const std::string& code : codes)
    rules += (rules.empty() ? "" : ",") + Rule(code);
  return std::string("{\"$schema\":\"") + kSchema +
         "\",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"packcheck\","
         "\"version\":\"" TARNWICK_VERSION_TEXT "\",\"rules\":[" +
         rules + "]}},\"results\":[" + results + "]}]}";
}

}  // namespace packcheck

/*
 * Puts a host prediction into words: program, exit code, messages in order and, where there is
 * one, the assumption. PredictionLine wraps the sentence of PredictionText in the folder, severity
 * and code of a finding, both taken from the catalog entry.
 */
#include "packcheck/prediction_text.h"

#include "packcheck/findings.h"

namespace packcheck {
namespace {

// A line feed becomes a backslash and an n, so a message of several lines stays on one; a
// backslash already there is not doubled.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

std::string PredictionText(const Prediction& prediction, const std::string& hostText) {
  // The description stands apart from the sentence, as it may end in a
  // backslash (folder=C:\...\).
  std::string text = "on the host " + hostText + ": " + prediction.program +
                     " ends with exit code " + std::to_string(prediction.exitCode);
  if (prediction.messages.empty()) {
    text += " and shows no message";
  } else {
    // Two messages A and B read: and shows "A", then "B".
    for (std::size_t i = 0; i < prediction.messages.size(); ++i)
      text += (i == 0 ? " and shows \"" : ", then \"") + Escaped(prediction.messages[i]) + "\"";
  }
  if (!prediction.assumption.empty())
    text += ", provided that " + prediction.assumption;
  return text;
}

std::string PredictionLine(const std::string& folder, const Prediction& prediction,
                           const std::string& hostText) {
  const CatalogEntry& entry = CatalogEntryOf(Code::kHostOutcome);
  return ShownPath(folder, "") + ": " + SeverityName(entry.level) + ": " +
         PredictionText(prediction, hostText) + " [" + entry.code + "]";
}

}  // namespace packcheck

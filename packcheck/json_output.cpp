/*
 * Writes a check report as one JSON object by joining strings: findings and predictions become
 * objects of their own, placed in two arrays beside the folder and the status.
 */
#include "packcheck/json_output.h"

#include "packcheck/json_text.h"

namespace packcheck {
namespace {

std::string PredictionJson(const Prediction& prediction, std::uint32_t codePage) {
  bool escaped = false;
  std::string messages;
  for (const std::string& message : prediction.messages)
    messages += (messages.empty() ? "" : ",") + JsonText(message, codePage, escaped);
  // Converted ahead of the return: the operands of + have no fixed order of evaluation, so a call
  // inside that expression could set escaped after it was read. The flag gathers the messages and
  // the assumption together.
  const std::string assumption = JsonText(prediction.assumption, codePage, escaped);
  return "{\"program\":" + JsonString(prediction.program) +
         ",\"exitCode\":" + std::to_string(prediction.exitCode) + ",\"messages\":[" + messages +
         "],\"assumption\":" + assumption + (escaped ? ",\"escapedBytes\":true}" : "}");
}

}  // namespace

std::string ReportJson(const std::string& folder, const CheckReport& report, int status) {
  std::string findings;
  for (const Finding& finding : report.findings)
    findings += (findings.empty() ? "" : ",") + FindingJson(folder, finding, report.codePage);
  std::string predictions;
  for (const Prediction& prediction : report.predictions)
    predictions += (predictions.empty() ? "" : ",") + PredictionJson(prediction, report.codePage);
  // Stands for the folder's text alone; a prediction carries its own flag.
  bool escaped = false;
  const std::string folderText = JsonText(folder, report.codePage, escaped);
  return "{\"folder\":" + folderText + ",\"status\":" + std::to_string(status) + ",\"findings\":[" +
         findings + "],\"predictions\":[" + predictions + "]" +
         (escaped ? ",\"escapedBytes\":true}" : "}");
}

}  // namespace packcheck

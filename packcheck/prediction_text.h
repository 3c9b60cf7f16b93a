// A prediction as one line of the plain output, in the form of a finding.
#pragma once

#include <string>

#include "packcheck/host_prediction.h"

namespace packcheck {

// "FOLDER: note: on the host H Ambrel ends with exit code N and shows ... [host-outcome]".
std::string PredictionLine(const std::string& folder, const Prediction& prediction,
                           const std::string& hostText);

// The same without the folder, the severity and the code.
std::string PredictionText(const Prediction& prediction, const std::string& hostText);

}  // namespace packcheck

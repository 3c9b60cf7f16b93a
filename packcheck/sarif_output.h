// The --sarif output: the findings as a SARIF 2.1.0 log for code-scanning
// tools. Each code is a rule; each finding a result with its level and the
// file (and line) it is about.
#pragma once

#include <string>

#include "packcheck/package_check.h"

namespace packcheck {

// `hostText` is the --host description, for the predictions' texts.
std::string ReportSarif(const std::string& folder, const CheckReport& report,
                        const std::string& hostText);

}  // namespace packcheck

// The --json output: the findings and predictions of one package as one
// JSON object in UTF-8 (its schema: docs/packcheck-json.schema.json).
#pragma once

#include <string>

#include "packcheck/package_check.h"

namespace packcheck {

// {"folder":...,"status":...,"findings":[...],"predictions":[...]}, and
// "escapedBytes":true on each object whose texts did not all convert.
std::string ReportJson(const std::string& folder, const CheckReport& report, int status);

}  // namespace packcheck

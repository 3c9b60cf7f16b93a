// Whether the installed host version lies in the definition's range.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "ambrel/setup_result.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// -1, 0 or +1 for a earlier than, equal to, or later than b, part by part
// as numbers; a missing part counts as 0.
int CompareVersions(const std::string& a, const std::string& b);

// Completed, VersionIncompatible or LaterVersionInstalled.
SetupResult CheckInstalledVersion(platform::Platform& os, const SetupDefinition& definition,
                                  run::RunLog& log = run::NoRunLog());

}  // namespace ambrel

// Whether the definition accepts the machine's system locale.
#pragma once

#include <string>
#include <vector>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// The comma-separated items of a LocaleID list, each exactly as written.
std::vector<std::string> LocaleListItems(const text::CodePage& cp, const std::string& list);

bool CheckSystemLocale(platform::Platform& os, const SetupDefinition& definition,
                       run::RunLog& log = run::NoRunLog());

}  // namespace ambrel

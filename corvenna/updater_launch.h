// Starting the host's updater, Nordane.exe, and waiting for it to end.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

// The quoted updater path, one blank and the option as written.
std::string UpdaterCommandLine(const std::string& installPath, const std::string& option);

// True when the updater was started (and has ended); false when it could not start.
bool StartUpdater(platform::Platform& os, const std::string& installPath, const std::string& option,
                  run::RunLog& log = run::NoRunLog());

}  // namespace corvenna

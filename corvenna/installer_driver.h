// The whole control flow of Corvenna, from start-up to the exit code.
#pragma once

#include <string>
#include <vector>

#include "corvenna/installer_result.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

// Without arguments every locale is accepted; otherwise one of args[1..]
// must equal the system locale's decimal text exactly.
bool LocaleAccepted(platform::Platform& os, const std::vector<std::string>& args,
                    run::RunLog& log = run::NoRunLog());

// `args` as the C run time split the command line; args[0] is the program,
// every other argument a candidate locale number.
InstallerResult RunInstaller(platform::Platform& os, const std::vector<std::string>& args);

}  // namespace corvenna

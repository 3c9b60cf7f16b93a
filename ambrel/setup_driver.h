// The whole control flow of Ambrel, from start-up to the exit code.
#pragma once

#include <string>
#include <vector>

#include "ambrel/setup_result.h"
#include "common/platform.h"

namespace ambrel {

// `args` as the C run time split the command line; args[0] is the program.
SetupResult RunSetup(common::Platform& os, const std::vector<std::string>& args);

}  // namespace ambrel

// The whole control flow of Ambrel, from start-up to the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/setup_result.h"
#include "platform/platform.h"

namespace ambrel {

// The message box that reports a result: a string-table number and a style.
struct ResultMessage {
  std::uint32_t message;
  std::uint32_t style;
};
ResultMessage ResultMessageFor(SetupResult result);

// `args` as the C run time split the command line; args[0] is the program.
SetupResult RunSetup(platform::Platform& os, const std::vector<std::string>& args);

}  // namespace ambrel

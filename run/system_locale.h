// The system default locale as both programs compare it with their lists.
#pragma once

#include <string>

#include "platform/platform.h"

namespace run {

// GetSystemDefaultLCID in decimal ("%d"), with Spanish of the traditional
// sort (1034) read as the modern sort (3082).
std::string SystemLocaleText(platform::Platform& os);

}  // namespace run

// The folder that holds the running program, where its settings and payload lie.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace run {

// Sets `directory` to the program's folder, ending with its separator.
// False, with `directory` untouched, when the module path cannot be read
// whole into the ANSI path buffer or its folder part is longer than 255
// characters: any folder made from a cut path would be somebody else's.
bool GetModuleDirectory(platform::Platform& os, std::string& directory, RunLog& log = NoRunLog());

}  // namespace run

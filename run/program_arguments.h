// The program's arguments, read from its UTF-16 command line without best
// fit: the ANSI command line (and the argv the C run time splits from it)
// turns a character the code page cannot hold into a look-alike, so that
// "/log=C:\lk\A-macron\run.log" would write into "C:\lk\A\".
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/mbcs_text.h"

namespace run {

// The arguments, the program first; each character the code page cannot
// hold stands as "*", which no name holds and no switch or number has.
std::vector<std::string> ProgramArguments(platform::Platform& os);

// A command line split as CommandLineToArgvW splits it: the program by its
// own rule, then arguments apart at blanks and tabs outside quotation
// marks, with the backslash and quotation mark rules of the C run time.
// Double-byte characters are one unit: a trail byte is no backslash.
std::vector<std::string> SplitCommandLine(const text::CodePage& cp, const std::string& line);

}  // namespace run

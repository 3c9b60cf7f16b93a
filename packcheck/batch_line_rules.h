// A batch command's line as cmd.exe parses it: what it reads otherwise
// than the author wrote it (a pipe, a second command, a redirection, an
// escape, a variable), in the parameters and in the batch file's own path.
#pragma once

#include <string>

#include "packcheck/findings.h"
#include "packcheck/ini_rules.h"

namespace packcheck {

// Whether cmd.exe runs the file (.cmd, .bat), so that its line is parsed.
bool IsBatchFile(const std::string& program);

void CheckBatchLine(const CheckedIni& file, int line, const std::string& program,
                    const std::string& parameters, Findings& findings);

}  // namespace packcheck

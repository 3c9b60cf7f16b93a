// The record of one run that /report=FILE asks for: a JSON object with the
// program, the machine's locale, the host the run found, its arguments and
// outcome, every file it created, replaced, moved or left (size, time and
// SHA-256) and every key and value it wrote. Its schema is
// docs/run-report.schema.json.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/result_line.h"
#include "run/run_record.h"

namespace run {

struct ReportInput {
  std::string program;
  std::string version;
  std::string mode;  // "install", "whatif" or "verify"
  std::vector<std::string> arguments;
  RunResult result;
};

// The JSON text; every text of the machine converted from the ANSI code
// page to UTF-8. `os` reads the files as they are now.
std::string ReportJson(platform::Platform& os, const ReportInput& input, RunRecorder& record);

// Writes the text whole or not at all: into a new file beside `path`, never
// through a name that is there, checked to be where it was asked for, then
// moved into place. Gives the Windows error and why.
struct ReportWritten {
  bool written = false;
  std::string why;
};
ReportWritten WriteReportFile(platform::Platform& os, const std::string& path,
                              const std::string& text);

}  // namespace run

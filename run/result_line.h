// The one line that tells a deployment tool how a run ended: the last line
// of every run's log, and under /qn the last line on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/mbcs_text.h"

namespace run {

struct RunResult {
  std::int32_t exitCode = 0;
  std::string name;  // the name of the program's own result
  bool restart = false;
  std::string cause;  // empty on success
  // A what-if run's count of the planned steps that would change the machine.
  std::optional<std::uint32_t> changes;
};

// Result: exit=3 name=SetupFailed restart=no cause="ExcecuteFile02 ended with
// exit code 1". The cause comes last, written as a quoted text in which `"`
// and `\` stand as \" and \\ and every control character as \xNN: it ends at
// the first quotation mark without a backslash before it and holds no line
// break, so that no cause can forge a line of its own. Escapes go by the
// characters of `cp`: the trail byte of a double-byte character is no
// backslash.
std::string ResultLine(const text::CodePage& cp, const RunResult& result);

// The cause as the line writes it, between its quotation marks.
std::string EscapedCause(const text::CodePage& cp, const std::string& cause);

}  // namespace run

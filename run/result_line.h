// The one line that tells a deployment tool how a run ended: the last line
// of every run's log, and under /qn the last line on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace common {

struct RunResult {
  std::int32_t exitCode = 0;
  std::string name;  // the name of the program's own result
  bool restart = false;
  std::string cause;  // empty on success
  // A what-if run's count of the planned steps that would change the machine.
  std::optional<std::uint32_t> changes;
};

// Result: exit=3 name=SetupFailed restart=no cause="ExcecuteFile02 ended with
// exit code 1". The cause comes last, so that it runs to the line's last
// quotation mark whatever it holds.
std::string ResultLine(const RunResult& result);

}  // namespace common

/*
 * Joins a run's outcome into one line; the change count appears only when set, and the cause comes
 * last.
 */
#include "run/result_line.h"

namespace common {

std::string ResultLine(const RunResult& result) {
  std::string line = "Result: exit=" + std::to_string(result.exitCode) + " name=" + result.name +
                     " restart=" + (result.restart ? "yes" : "no");
  if (result.changes)
    line += " changes=" + std::to_string(*result.changes);
  return line + " cause=\"" + result.cause + "\"";
}

}  // namespace common

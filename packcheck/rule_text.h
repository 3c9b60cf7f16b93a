// Small text tests the rules of both settings files share.
#pragma once

#include <cstdint>
#include <string>

#include "packcheck/findings.h"

namespace packcheck {

bool IsDecimal(const std::string& text);

// {8-4-4-4-12 hex digits}, braces included.
bool IsBracedGuid(const std::string& text);

// A braced GUID a digit or two off Tarnwick's product code: a typing slip
// that no uninstall entry answers; reported as an error that names the
// program's exit code.
bool ReportNearTarnwickCode(const std::string& file, int line, const std::string& code,
                            const std::string& program, int exitCode, Findings& findings);

// One locale number as a program compares it (written as "%d" gives it):
// reports a blank, text, a leading zero, 1034 and numbers not known to
// Windows. `what` names it in the message ("locale item", "argument").
void CheckLocaleNumber(const std::string& file, int line, const std::string& what,
                       const std::string& item, Findings& findings);

}  // namespace packcheck

// The byte escapes of the helpers' report lines: backslash, line feed,
// carriage return and tab become \\ \n \r \t, every other byte stays, so a
// field never holds the tab or line feed that separate fields and lines.
#pragma once

#include <string>

inline std::string EscapeField(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const char* escaped = c == '\\'   ? "\\\\"
                          : c == '\n' ? "\\n"
                          : c == '\r' ? "\\r"
                          : c == '\t' ? "\\t"
                                      : nullptr;
    if (escaped)
      out += escaped;
    else
      out += c;
  }
  return out;
}

#include "run/result_line.h"

#include <cstdio>

namespace run {
namespace {

// A lead byte and the byte behind it, where that byte can be a trail byte:
// every double-byte code page of Windows has its trail bytes from 0x40 up.
// A lead byte before a line end or a quotation mark stands alone, or it
// would carry them past the escapes.
bool IsDoubleByteCharacter(const text::CodePage& cp, const std::string& text, std::size_t pos) {
  if (cp.CharLength(text, pos) != 2)
    return false;
  const auto trail = static_cast<unsigned char>(text[pos + 1]);
  return trail >= 0x40 && trail != 0x7F;
}

}  // namespace

std::string EscapedCause(const text::CodePage& cp, const std::string& cause) {
  std::string escaped;
  for (std::size_t pos = 0; pos < cause.size();) {
    const std::size_t length = IsDoubleByteCharacter(cp, cause, pos) ? 2 : 1;
    const auto byte = static_cast<unsigned char>(cause[pos]);
    if (length == 2) {
      escaped.append(cause, pos, 2);
    } else if (byte == '"' || byte == '\\') {
      escaped += '\\';
      escaped += cause[pos];
    } else if (byte < 0x20 || byte == 0x7F || cp.IsLeadByte(byte)) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += cause[pos];
    }
    pos += length;
  }
  return escaped;
}

std::string ResultLine(const text::CodePage& cp, const RunResult& result) {
  std::string line = "Result: exit=" + std::to_string(result.exitCode) + " name=" + result.name +
                     " restart=" + (result.restart ? "yes" : "no");
  if (result.changes)
    line += " changes=" + std::to_string(*result.changes);
  return line + " cause=\"" + EscapedCause(cp, result.cause) + "\"";
}

}  // namespace run

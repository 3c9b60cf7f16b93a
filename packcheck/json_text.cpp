#include "packcheck/json_text.h"

#include <cstdio>

#include "packcheck/code_page_repertoire.h"
#include "packcheck/findings.h"
#include "packcheck/text_encoding.h"

namespace packcheck {

std::string Utf8Text(std::string_view text, std::uint32_t codePage, bool& escaped) {
  // A text that is whole UTF-8 is taken as such: the checker's own texts are
  // ASCII, and file names and the values of files with a byte-order mark are
  // UTF-8 already.
  if (IsAscii(text) || IsNonAsciiUtf8(text))
    return std::string(text);
  std::string utf8;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = NextAnsiCharacter(codePage, text, pos);
    if (c) {
      AppendUtf8Char(utf8, *c);
    } else {
      char byte[8];
      std::snprintf(byte, sizeof byte, "\\x%02X", static_cast<unsigned char>(text[at]));
      utf8 += byte;
      escaped = true;
    }
  }
  return utf8;
}

std::string JsonText(std::string_view text, std::uint32_t codePage, bool& escaped) {
  return JsonString(Utf8Text(text, codePage, escaped));
}

}  // namespace packcheck

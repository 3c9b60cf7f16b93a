// Prints what the code page tables say, for check_code_pages.py to hold
// against Python's codecs: for each byte and byte pair its character
// ("D cp bytes code", "-" for none), for each character its bytes
// ("E cp code bytes", "-" for none), and each upper case ("U code upper").
#include <cstdio>
#include <string>

#include "text/code_page.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    out += digits;
  }
  return out;
}

void Decode(std::uint32_t codePage, const std::string& bytes) {
  std::size_t pos = 0;
  const std::optional<char32_t> c = text::DefinedAnsiChar(codePage, bytes, pos);
  if (c && pos == bytes.size()) {
    std::printf("D %u %s %04X\n", codePage, Hex(bytes).c_str(), static_cast<unsigned>(*c));
  } else {
    std::printf("D %u %s -\n", codePage, Hex(bytes).c_str());
  }
}

}  // namespace

int main() {
  for (std::uint32_t codePage : {1252u, 932u}) {
    for (unsigned first = 0x80; first <= 0xFF; ++first) {
      const std::string lead(1, static_cast<char>(first));
      if (codePage == 932 &&
          ((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC))) {
        for (unsigned second = 0x40; second <= 0xFC; ++second)
          Decode(codePage, lead + static_cast<char>(second));
      } else {
        Decode(codePage, lead);
      }
    }
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c < 0xE000)
        continue;
      const std::optional<std::string> bytes = text::AnsiBytesOf(codePage, c);
      std::printf("E %u %04X %s\n", codePage, static_cast<unsigned>(c),
                  bytes ? Hex(*bytes).c_str() : "-");
    }
  }
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000)
      continue;
    std::printf("U %04X %04X\n", static_cast<unsigned>(c),
                static_cast<unsigned>(text::UpperCaseOf(c)));
  }
  return 0;
}

// Text helpers for narrow strings in the system ANSI code page.
//
// Every scan steps over double-byte characters as one unit, so the trail byte
// of a Shift_JIS character (which may be 0x5C '\' or 0x7C '|') is never taken
// for a separator, a bar or the start of a match.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace text {

class CodePage {
 public:
  struct LeadByteRange {
    unsigned char first;
    unsigned char last;
  };

  // A code page without double-byte characters (1252 and the like).
  static CodePage SingleByte(std::uint32_t id = 1252);
  // Shift_JIS as Windows has it: lead bytes 0x81-0x9F and 0xE0-0xFC.
  static CodePage ShiftJis();
  template <typename Ranges>
  static CodePage WithLeadBytes(std::uint32_t id, const Ranges& ranges) {
    CodePage page(id);
    for (const LeadByteRange& range : ranges) {
      for (unsigned b = range.first; b <= range.last; ++b)
        page.lead_.set(b);
    }
    return page;
  }

  std::uint32_t id() const { return id_; }
  bool IsLeadByte(unsigned char byte) const { return lead_.test(byte); }
  // Length in bytes of the character that starts at pos: 2 for a lead byte
  // with a byte behind it, else 1.
  std::size_t CharLength(std::string_view text, std::size_t pos) const {
    return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
  }

 private:
  explicit CodePage(std::uint32_t id) : id_(id) {}
  std::uint32_t id_;
  std::bitset<256> lead_;
};

namespace mbcs {

constexpr std::size_t npos = std::string_view::npos;

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsWhiteSpace(char c);

// The ASCII letters A-Z as a-z, byte by byte; every other byte stays. Enough
// for names and switches that are ASCII: no lead byte is an ASCII letter.
inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string FoldAscii(std::string text) {
  for (char& c : text)
    c = FoldAscii(c);
  return text;
}

// The ASCII letters A-Z as a-z where they are characters of their own,
// never a trail byte: names compared as the file system compares them.
std::string FoldAsciiLetters(const CodePage& cp, std::string_view text);

// Removes white space from the start, then from the end.
std::string Trim(const CodePage& cp, std::string_view text);

// First position at or after `from` where `needle` starts on a character boundary.
std::size_t Find(const CodePage& cp, std::string_view text, std::string_view needle,
                 std::size_t from = 0);

// Replaces every occurrence, left to right; inserted text is not searched again.
std::string ReplaceAll(const CodePage& cp, std::string_view text, std::string_view needle,
                       std::string_view replacement);

// Splits at the first single-byte `separator`: the part before it and all
// that follows it. Without one, the whole text and an empty second part.
std::pair<std::string, std::string> SplitAtFirst(const CodePage& cp, std::string_view text,
                                                 char separator);

// Position of the last single-byte character that is one of `chars`, or npos.
std::size_t FindLastOf(const CodePage& cp, std::string_view text, std::string_view chars);

// Whether the last character of the text is one of the single-byte `chars`.
// A double-byte character whose trail byte equals one of them does not count.
bool EndsWithOneOf(const CodePage& cp, std::string_view text, std::string_view chars);

}  // namespace mbcs
}  // namespace text

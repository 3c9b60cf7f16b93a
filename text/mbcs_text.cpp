#include "text/mbcs_text.h"

#include <array>

namespace text {

CodePage CodePage::SingleByte(std::uint32_t id) {
  return CodePage(id);
}

CodePage CodePage::ShiftJis() {
  const std::array<LeadByteRange, 2> ranges{{{0x81, 0x9F}, {0xE0, 0xFC}}};
  return WithLeadBytes(932, ranges);
}

namespace mbcs {

bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string FoldAsciiLetters(const CodePage& cp, std::string_view text) {
  std::string folded(text);
  for (std::size_t pos = 0; pos < folded.size();) {
    const std::size_t length = cp.CharLength(folded, pos);
    // A trail byte may lie in A-Z: in Shift_JIS 0x83 0x41 is one character, and folding its 0x41
    // would make it another.
    if (length == 1)
      folded[pos] = FoldAscii(folded[pos]);
    pos += length;
  }
  return folded;
}

std::string Trim(const CodePage& cp, std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsWhiteSpace(text[begin]))
    ++begin;
  // Walk forward so that the end is always found on a character boundary.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const std::size_t length = cp.CharLength(text, pos);
    if (length != 1 || !IsWhiteSpace(text[pos]))
      end = pos + length;
    pos += length;
  }
  return std::string(text.substr(begin, end - begin));
}

std::size_t Find(const CodePage& cp, std::string_view text, std::string_view needle,
                 std::size_t from) {
  // The walk starts at 0 even when from is larger, because from itself may lie inside a
  // double-byte character.
  for (std::size_t pos = 0; pos < text.size(); pos += cp.CharLength(text, pos)) {
    if (pos >= from && text.compare(pos, needle.size(), needle) == 0)
      return pos;
  }
  return (needle.empty() && from <= text.size()) ? text.size() : npos;
}

std::string ReplaceAll(const CodePage& cp, std::string_view text, std::string_view needle,
                       std::string_view replacement) {
  // An empty needle would match at done without moving it on, so the loop below would never end.
  if (needle.empty())
    return std::string(text);
  std::string result;
  std::size_t done = 0;
  for (std::size_t hit = Find(cp, text, needle); hit != npos; hit = Find(cp, text, needle, done)) {
    result.append(text.substr(done, hit - done)).append(replacement);
    done = hit + needle.size();
  }
  return result.append(text.substr(done));
}

std::pair<std::string, std::string> SplitAtFirst(const CodePage& cp, std::string_view text,
                                                 char separator) {
  const std::size_t at = Find(cp, text, std::string_view(&separator, 1));
  if (at == npos)
    return {std::string(text), std::string()};
  return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

std::size_t FindLastOf(const CodePage& cp, std::string_view text, std::string_view chars) {
  std::size_t last = npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = cp.CharLength(text, pos);
    if (length == 1 && chars.find(text[pos]) != std::string_view::npos)
      last = pos;
    pos += length;
  }
  return last;
}

bool EndsWithOneOf(const CodePage& cp, std::string_view text, std::string_view chars) {
  const std::size_t last = FindLastOf(cp, text, chars);
  // Without the test for npos an empty text would pass, as npos + 1 wraps to 0, its size.
  return last != npos && last + 1 == text.size();
}

}  // namespace mbcs
}  // namespace text

/*
 * Cuts profile text into lines and classes each as header or entry, leaving out blank lines and
 * comments. ScanProfileLines drives the others: ProfileLineEnd finds a line's end, NextProfileLine
 * steps over its break, and both sides are trimmed. The results are views into the caller's text,
 * which must outlive them.
 */
#include "platform/profile_lines.h"

namespace platform {

bool IsProfileBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

std::string_view TrimProfileBlanks(std::string_view text) {
  while (!text.empty() && IsProfileBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsProfileBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::size_t ProfileLineEnd(std::string_view text, std::size_t begin, const text::CodePage& cp) {
  std::size_t pos = begin;
  while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
    pos += cp.CharLength(text, pos);
  return pos < text.size() ? pos : text.size();
}

// `end` may equal text.size(): compare accepts that position, and the result, one past the size,
// ends the scan loop.
std::size_t NextProfileLine(std::string_view text, std::size_t end) {
  return end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
}

std::vector<ProfileLine> ScanProfileLines(std::string_view text, const text::CodePage& cp) {
  std::vector<ProfileLine> lines;
  int number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = ProfileLineEnd(text, begin, cp);
    // Counted before the skip below, so that blank lines and comments keep later numbers right.
    ++number;
    const std::string_view line = TrimProfileBlanks(text.substr(begin, end - begin));
    begin = NextProfileLine(text, end);
    if (line.empty() || line.front() == ';')
      continue;
    ProfileLine scanned;
    scanned.number = number;
    scanned.text = line;
    // "[a]b]" gives the name "a]b".
    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      scanned.kind = ProfileLine::Kind::kHeader;
      scanned.name = line.substr(1, close - 1);
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      // "k = a=b" gives the key "k" and the value "a=b".
      scanned.name = TrimProfileBlanks(line.substr(0, equals));
      scanned.value = TrimProfileBlanks(line.substr(equals + 1));
    } else {
      scanned.name = line;
    }
    lines.push_back(scanned);
  }
  return lines;
}

std::string_view DropProfileQuotes(std::string_view value) {
  // The size test keeps a lone quote from matching itself as both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string ProfileValue(std::string_view value) {
  const std::string_view unquoted = DropProfileQuotes(value);
  return std::string(unquoted.substr(0, unquoted.find('\0')));
}

}  // namespace platform

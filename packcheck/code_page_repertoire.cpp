/*
 * Answers which characters the ANSI code pages 932 and 1252 can hold, and decodes their bytes one
 * character at a time. Code page 932 works from generated-style tables of blocks and byte pairs,
 * 1252 through the text library. For other pages the answers are deliberately lenient, so callers
 * can ask KnowsCodePage first.
 */
#include "packcheck/code_page_repertoire.h"

#include <algorithm>
#include <cstdio>

#include "packcheck/text_encoding.h"
#include "text/code_page.h"

namespace packcheck {
namespace {

bool Cp1252Holds(char32_t c) {
  return text::AnsiBytesOf(1252, c).has_value();
}

bool Cp932Holds(char32_t c) {
  if (c > 0xFFFF)
    return false;
  // Both lists must be sorted by block for the binary searches. U+3042 lies in block 193 as bit 2
  // of its 64-bit mask.
  const int block = static_cast<int>(c / 64);
  const Cp932Blocks& blocks = Cp932Repertoire();
  if (std::binary_search(blocks.full.begin(), blocks.full.end(), block))
    return true;
  const auto mixed = std::lower_bound(
      blocks.mixed.begin(), blocks.mixed.end(), block,
      [](const std::pair<int, std::uint64_t>& entry, int b) { return entry.first < b; });
  return mixed != blocks.mixed.end() && mixed->first == block && (mixed->second >> (c % 64) & 1);
}

// Lead bytes map to 0 to 59 and trail bytes to 0 to 187, closing the gaps between their ranges; -1
// marks a byte outside them, such as the trail 0x7F.
int Cp932PairIndex(unsigned char byte, bool lead) {
  if (lead) {
    if (byte >= 0x81 && byte <= 0x9F)
      return byte - 0x81;
    return byte >= 0xE0 && byte <= 0xFC ? byte - 0xE0 + 31 : -1;
  }
  if (byte >= 0x40 && byte <= 0x7E)
    return byte - 0x40;
  return byte >= 0x80 && byte <= 0xFC ? byte - 0x80 + 63 : -1;
}

std::optional<char32_t> NextCp932Character(std::string_view bytes, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(bytes[pos++]);
  if (byte < 0x80)
    return byte;
  // The single bytes as Windows reads them: half-width katakana, and the
  // four bytes it maps to U+0080 and the private use area.
  if (byte == 0x80)
    return char32_t{0x80};
  if (byte == 0xA0)
    return char32_t{0xF8F0};
  if (byte >= 0xA1 && byte <= 0xDF)
    return char32_t{0xFF61} + (byte - 0xA1);
  if (byte >= 0xFD)
    return char32_t{0xF8F1} + (byte - 0xFD);
  if (pos >= bytes.size())
    return std::nullopt;
  const int trail = Cp932PairIndex(static_cast<unsigned char>(bytes[pos]), false);
  if (trail < 0)
    return std::nullopt;
  // The returns above leave only valid lead bytes. 0x82 0xA0 gives lead 1 and trail 95, so entry
  // 283.
  const std::uint16_t c = Cp932PairTable()[Cp932PairIndex(byte, true) * 188 + trail];
  if (c == 0)
    return std::nullopt;
  // The trail byte is consumed only for a valid pair; after a failure, reading resumes at that
  // byte.
  ++pos;
  return c;
}

}  // namespace

// The caller must keep pos below bytes.size(), as the first byte is read unchecked.
std::optional<char32_t> NextAnsiCharacter(std::uint32_t codePage, std::string_view bytes,
                                          std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(bytes[pos]);
  if (codePage == 932)
    return NextCp932Character(bytes, pos);
  if (codePage == 1252)
    return text::DefinedAnsiChar(1252, bytes, pos);
  ++pos;
  if (byte < 0x80)
    return byte;
  return std::nullopt;
}

bool KnowsCodePage(std::uint32_t codePage) {
  return codePage == 932 || codePage == 1252;
}

bool CodePageHolds(std::uint32_t codePage, char32_t c) {
  switch (codePage) {
    case 932:
      return Cp932Holds(c);
    case 1252:
      return Cp1252Holds(c);
    default:
      // An unknown page counts as holding everything, so no character is reported on a guess.
      return true;
  }
}

// Lists each character once, in the order of first appearance.
std::vector<char32_t> CharactersNotHeld(std::uint32_t codePage, std::string_view utf8) {
  std::vector<char32_t> missing;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8Char(utf8, pos);
    if (!CodePageHolds(codePage, c) &&
        std::find(missing.begin(), missing.end(), c) == missing.end())
      missing.push_back(c);
  }
  return missing;
}

std::size_t AnsiLength(std::uint32_t codePage, std::string_view utf8) {
  std::size_t length = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8Char(utf8, pos);
    // Code page 932 keeps ASCII and the half-width katakana in one byte.
    const bool singleByte = codePage != 932 || c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
    length += singleByte ? 1 : 2;
  }
  return length;
}

std::string CodePointName(char32_t c) {
  // Even eight hex digits with "U+" and the final zero need only 11 bytes.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace packcheck

// Which characters an ANSI code page holds, and how many bytes each takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace packcheck {

// Code page 932 by blocks of 64 code points: blocks held whole, and blocks
// held in part with a bit per code point.
struct Cp932Blocks {
  std::vector<int> full;
  std::vector<std::pair<int, std::uint64_t>> mixed;
};
const Cp932Blocks& Cp932Repertoire();

// Whether the checker knows the code page's characters (932 and 1252).
bool KnowsCodePage(std::uint32_t codePage);

// Reads the character at pos in the code page and advances pos past it.
// Nothing (pos one byte on) for a byte that has no character there, or in a
// code page the checker does not know.
std::optional<char32_t> NextAnsiCharacter(std::uint32_t codePage, std::string_view bytes,
                                          std::size_t& pos);

// Whether the code page holds the character; true for pages it does not know.
bool CodePageHolds(std::uint32_t codePage, char32_t c);

// The characters of a UTF-8 text that the code page cannot hold, each once,
// in the order they first appear.
std::vector<char32_t> CharactersNotHeld(std::uint32_t codePage, std::string_view utf8);

// Length in bytes of a UTF-8 text once converted to the code page.
std::size_t AnsiLength(std::uint32_t codePage, std::string_view utf8);

// "U+00FC" style.
std::string CodePointName(char32_t c);

}  // namespace packcheck

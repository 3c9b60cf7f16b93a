// Conversions between the ANSI code pages 932 and 1252 and Unicode, by
// their standard tables, as MultiByteToWideChar and WideCharToMultiByte make
// them. Other code pages are known by their ASCII alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Whether the tables hold the code page: 932 or 1252.
bool KnowsCodePageTables(std::uint32_t codePage);

// The character at pos, pos moved past it; nothing (pos one byte on, or two
// for a lead byte and whatever byte follows it) where the page defines none.
std::optional<char32_t> DefinedAnsiChar(std::uint32_t codePage, std::string_view bytes,
                                        std::size_t& pos);

// As MultiByteToWideChar reads the character at pos: a byte 1252 leaves
// undefined stands for the control character of its number, an undefined
// pair of 932 (a lead byte and any byte, a line end too) or a lone lead byte
// at the end for U+30FB.
char32_t AnsiCharAsWindowsReads(std::uint32_t codePage, std::string_view bytes, std::size_t& pos);

// The bytes of the character in the code page without best fit; nothing
// where the page cannot hold it.
std::optional<std::string> AnsiBytesOf(std::uint32_t codePage, char32_t c);

// ANSI text as UTF-8, as MultiByteToWideChar reads it.
std::string AnsiToUtf8Text(std::uint32_t codePage, std::string_view bytes);

// UTF-8 text in the code page, as WideCharToMultiByte writes it with the
// default character '?'.
struct AnsiConversion {
  std::string bytes;
  bool exact = true;  // false: a character became '?'
};
AnsiConversion Utf8ToAnsiText(std::uint32_t codePage, std::string_view utf8);

// The simple upper case of a character (itself where it has none).
char32_t UpperCaseOf(char32_t c);

// One character of UTF-8 at pos, pos moved past it; an invalid byte is
// U+FFFD, stepped over alone.
char32_t NextUtf8Char(std::string_view utf8, std::size_t& pos);
void AppendUtf8Char(std::string& out, char32_t c);

}  // namespace text

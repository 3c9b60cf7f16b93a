// The tables of code pages 932 and 1252, generated at build time by
// scripts/gen_code_pages.py. Read them through text/code_page.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text::code_page_tables {

// Bytes 0x80-0xFF of code page 1252; 0 where the page defines no character.
extern const std::uint16_t kCp1252High[128];
// The single bytes of code page 932; 0 for a lead byte or an undefined byte.
extern const std::uint16_t kCp932Single[256];
// Byte pairs of code page 932 by lead byte (0x81-0x9F, 0xE0-0xFC) and trail
// byte (0x40-0x7E, 0x80-0xFC), 188 trails a lead; 0 for a pair without one.
extern const std::uint16_t kCp932Pairs[60 * 188];
// Every character above 0x7F that code page 932 holds, ascending, and its
// bytes (one or two, the lead byte high).
extern const std::uint16_t kCp932EncodeCodes[];
extern const std::uint16_t kCp932EncodeBytes[];
extern const std::size_t kCp932EncodeCount;
// The simple upper case of the characters above 0x7F that have one, ascending.
extern const std::uint16_t kUpperFrom[];
extern const std::uint16_t kUpperTo[];
extern const std::size_t kUpperCount;

}  // namespace text::code_page_tables

/*
 * Recognizes a file's encoding by its first bytes and turns marked text into UTF-8. TextOfFile
 * cuts the mark off without looking at it, so it must be given the encoding that DetectEncoding
 * found for the same bytes.
 */
#include "packcheck/text_encoding.h"

namespace packcheck {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  std::size_t i = 0;
  // Reads two bytes, so the caller must have checked that at + 1 is inside the text.
  auto unit = [&](std::size_t at) -> char32_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  // An odd byte at the end is dropped.
  while (i + 1 < bytes.size()) {
    char32_t c = unit(i);
    i += 2;
    // A surrogate pair is one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
    // half without its partner is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < bytes.size()) {
      const char32_t low = unit(i);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8Char(out, c);
  }
  return out;
}

}  // namespace

FileEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return FileEncoding::kUtf8Bom;
  if (bytes.substr(0, 2) == "\xFF\xFE")
    return FileEncoding::kUtf16Le;
  if (bytes.substr(0, 2) == "\xFE\xFF")
    return FileEncoding::kUtf16Be;
  return FileEncoding::kAnsi;
}

std::string TextOfFile(std::string_view bytes, FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8Bom:
      return std::string(bytes.substr(3));
    case FileEncoding::kUtf16Le:
      return Utf16ToUtf8(bytes.substr(2), false);
    case FileEncoding::kUtf16Be:
      return Utf16ToUtf8(bytes.substr(2), true);
    case FileEncoding::kAnsi:
      break;
  }
  return std::string(bytes);
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

bool IsNonAsciiUtf8(std::string_view bytes) {
  if (IsAscii(bytes))
    return false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t at = pos;
    // U+FFFD is the sign of a malformed sequence, but a text may also contain that character
    // itself; its own three bytes tell the two apart.
    if (NextUtf8Char(bytes, pos) == kReplacement && bytes.substr(at, 3) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

}  // namespace packcheck

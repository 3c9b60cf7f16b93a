#include "packcheck/text_encoding.h"

namespace packcheck {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  std::size_t i = 0;
  auto unit = [&](std::size_t at) -> char32_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  while (i + 1 < bytes.size()) {
    char32_t c = unit(i);
    i += 2;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < bytes.size()) {
      const char32_t low = unit(i);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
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
    if (NextCodePoint(bytes, pos) == kReplacement && bytes.substr(at, 3) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + extra >= utf8.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(utf8[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = c << 6 | (b & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace packcheck

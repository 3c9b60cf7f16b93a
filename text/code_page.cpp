#include "text/code_page.h"

#include <algorithm>
#include <iterator>

#include "text/code_page_tables.h"

namespace text {
namespace {

namespace tables = code_page_tables;

constexpr char32_t kReplacement = 0xFFFD;
// What MultiByteToWideChar gives for a byte pair 932 does not define.
constexpr char32_t kCp932Undefined = 0x30FB;

bool IsCp932Lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int Cp932LeadIndex(unsigned char b) {
  // The two lead ranges are packed without a gap: 0x9F gives 0x1E and 0xE0 gives 0x1F.
  return b <= 0x9F ? b - 0x81 : b - 0xE0 + 0x1F;
}

// Packs the 63 trail bytes below the unused 0x7F and the 125 above it into 0 to 187, hence the row
// length of 188 in Cp932Pair.
int Cp932TrailIndex(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E)
    return b - 0x40;
  if (b >= 0x80 && b <= 0xFC)
    return b - 0x80 + 0x3F;
  return -1;
}

// The pair's character, 0 for none; pos moves past both bytes, or past the
// lead byte alone at the end of the text.
char32_t Cp932Pair(std::string_view bytes, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (pos + 1 >= bytes.size()) {
    ++pos;
    return 0;
  }
  const int trail = Cp932TrailIndex(static_cast<unsigned char>(bytes[pos + 1]));
  pos += 2;
  // For the bytes 0x82 0xA0 the lead gives 1 and the trail 0x5F, so the entry is 188 + 95 = 283.
  return trail < 0 ? 0 : tables::kCp932Pairs[Cp932LeadIndex(lead) * 188 + trail];
}

std::optional<char32_t> Defined(char32_t c) {
  return c == 0 ? std::nullopt : std::optional<char32_t>(c);
}

}  // namespace

bool KnowsCodePageTables(std::uint32_t codePage) {
  return codePage == 932 || codePage == 1252;
}

std::optional<char32_t> DefinedAnsiChar(std::uint32_t codePage, std::string_view bytes,
                                        std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(bytes[pos]);
  // Answered before any table, so a zero byte is a defined character and does not meet the 0 that
  // means none.
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  if (codePage == 932) {
    if (IsCp932Lead(byte))
      return Defined(Cp932Pair(bytes, pos));
    ++pos;
    return Defined(tables::kCp932Single[byte]);
  }
  ++pos;
  if (codePage == 1252)
    return Defined(tables::kCp1252High[byte - 0x80]);
  return std::nullopt;
}

char32_t AnsiCharAsWindowsReads(std::uint32_t codePage, std::string_view bytes, std::size_t& pos) {
  // Kept before the call below, which moves pos past it.
  const auto byte = static_cast<unsigned char>(bytes[pos]);
  const std::optional<char32_t> c = DefinedAnsiChar(codePage, bytes, pos);
  if (c)
    return *c;
  if (codePage == 932)
    return kCp932Undefined;
  return codePage == 1252 ? char32_t{byte} : kReplacement;
}

std::optional<std::string> AnsiBytesOf(std::uint32_t codePage, char32_t c) {
  if (c < 0x80)
    return std::string(1, static_cast<char>(c));
  if (codePage == 1252) {
    // The five bytes 1252 leaves undefined read as the control characters of
    // their numbers, and those characters write back as the bytes.
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
      return std::string(1, static_cast<char>(c));
    const auto* end = std::end(tables::kCp1252High);
    // The character is at least 0x80 here, so it cannot match an undefined entry of 0.
    const auto* at = std::find(std::begin(tables::kCp1252High), end, c);
    if (at == end)
      return std::nullopt;
    return std::string(1, static_cast<char>(0x80 + (at - std::begin(tables::kCp1252High))));
  }
  // Larger characters must leave before the cast below, which would cut 0x13042 down to 0x3042 and
  // find the wrong one.
  if (codePage != 932 || c > 0xFFFF)
    return std::nullopt;
  const std::uint16_t* first = tables::kCp932EncodeCodes;
  const std::uint16_t* last = first + tables::kCp932EncodeCount;
  // The codes must be in ascending order, with the bytes at the same index in the second table.
  const std::uint16_t* at = std::lower_bound(first, last, static_cast<std::uint16_t>(c));
  if (at == last || *at != c)
    return std::nullopt;
  const std::uint16_t data = tables::kCp932EncodeBytes[at - first];
  if (data <= 0xFF)
    return std::string(1, static_cast<char>(data));
  return std::string{static_cast<char>(data >> 8), static_cast<char>(data & 0xFF)};
}

std::string AnsiToUtf8Text(std::uint32_t codePage, std::string_view bytes) {
  std::string utf8;
  for (std::size_t pos = 0; pos < bytes.size();)
    AppendUtf8Char(utf8, AnsiCharAsWindowsReads(codePage, bytes, pos));
  return utf8;
}

AnsiConversion Utf8ToAnsiText(std::uint32_t codePage, std::string_view utf8) {
  AnsiConversion out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::optional<std::string> bytes = AnsiBytesOf(codePage, NextUtf8Char(utf8, pos));
    if (bytes) {
      out.bytes += *bytes;
    } else {
      out.bytes += '?';
      // A real '?' in the text looks the same in the bytes, so only this flag shows a loss.
      out.exact = false;
    }
  }
  return out;
}

char32_t UpperCaseOf(char32_t c) {
  if (c < 0x80)
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  const std::uint16_t* first = tables::kUpperFrom;
  const std::uint16_t* last = first + tables::kUpperCount;
  // Characters above 0xFFFF skip the search and come back unchanged.
  const std::uint16_t* at =
      c > 0xFFFF ? last : std::lower_bound(first, last, static_cast<std::uint16_t>(c));
  return at == last || *at != c ? c : char32_t{tables::kUpperTo[at - first]};
}

// Decodes strictly. 0xE3 0x81 0x82 starts with 3 and takes in 1 and 2, six bits each, giving
// 0x3042. On any error just one byte is skipped, so a valid character after a broken lead is still
// read.
char32_t NextUtf8Char(std::string_view utf8, std::size_t& pos) {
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
  // Refuses encodings longer than needed, surrogates and values past the Unicode end: 0xE0 0x80
  // 0x80 gives 0, below the 0x800 that three bytes require.
  if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return c;
}

// The caller keeps c within 0x10FFFF. 0x3042 is written as 0xE3 0x81 0x82.
void AppendUtf8Char(std::string& out, char32_t c) {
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

}  // namespace text

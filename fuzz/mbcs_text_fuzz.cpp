// The multibyte text helpers against a character-by-character reference,
// under Shift_JIS, a single-byte page and a page whose lead bytes run from
// 0x81 to 0xFE. Under the single-byte page (1252) the standard
// library's own searches must agree as well.
//
// Input: a code-page byte, a separator byte, a start-offset byte, then the
// text, the needle and the replacement, separated by NULs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/code_pages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/text_reference.h"
#include "text/mbcs_text.h"

namespace {

using text::CodePage;
namespace mbcs = text::mbcs;
namespace ref = fuzz::reference;

// A needle whose last byte is a lead byte with nothing behind it is only
// part of a character; every other needle is whole characters.
bool IsWholeCharacters(const CodePage& cp, std::string_view needle) {
  const auto b = ref::Boundaries(cp, needle);
  return needle.empty() || !(b[b.size() - 1] - b[b.size() - 2] == 1 &&
                             cp.IsLeadByte(static_cast<unsigned char>(needle.back())));
}

// The fixed pages once; a page of one range from the input on every run.
void CheckFixedPages() {
  const CodePage sjis = CodePage::ShiftJis();
  const CodePage single = CodePage::SingleByte();
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    FUZZ_CHECK(sjis.IsLeadByte(byte) == ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)));
    FUZZ_CHECK(!single.IsLeadByte(byte));
  }
}

void CheckLeadByteRange(unsigned char first, unsigned char last) {
  const std::array<CodePage::LeadByteRange, 1> ranges{{{first, last}}};
  const CodePage page = CodePage::WithLeadBytes(1, ranges);
  for (unsigned b = 0; b < 256; ++b)
    FUZZ_CHECK(page.IsLeadByte(static_cast<unsigned char>(b)) == (first <= b && b <= last));
}

void CheckTrim(const CodePage& cp, const std::string& text) {
  const std::string trimmed = mbcs::Trim(cp, text);
  FUZZ_CHECK(trimmed == ref::Trim(cp, text));
  FUZZ_CHECK(mbcs::Trim(cp, trimmed) == trimmed);
  if (!trimmed.empty()) {
    FUZZ_CHECK(!mbcs::IsWhiteSpace(trimmed.front()));
  }
}

void CheckFind(const CodePage& cp, const std::string& text, const std::string& needle,
               std::size_t from) {
  const std::size_t at = mbcs::Find(cp, text, needle, from);
  FUZZ_CHECK(at == ref::Find(cp, text, needle, from));
  if (cp.id() == 1252) {
    FUZZ_CHECK(at == std::string_view(text).find(needle, from));
  }
  if (at == mbcs::npos)
    return;
  const auto boundaries = ref::Boundaries(cp, text);
  FUZZ_CHECK(at >= from);
  FUZZ_CHECK(text.compare(at, needle.size(), needle) == 0);
  FUZZ_CHECK(ref::IsBoundary(boundaries, at));
  // Never a match that starts or ends inside a double-byte character.
  if (IsWholeCharacters(cp, needle)) {
    FUZZ_CHECK(ref::IsBoundary(boundaries, at + needle.size()));
  }
}

void CheckReplaceAll(const CodePage& cp, const std::string& text, const std::string& needle,
                     const std::string& replacement) {
  const std::string replaced = mbcs::ReplaceAll(cp, text, needle, replacement);
  FUZZ_CHECK(replaced == ref::ReplaceAll(cp, text, needle, replacement));
  FUZZ_CHECK(mbcs::ReplaceAll(cp, text, needle, needle) == text);
  if (mbcs::Find(cp, text, needle) == mbcs::npos) {
    FUZZ_CHECK(replaced == text);
  }
}

void CheckSplitAtFirst(const CodePage& cp, const std::string& text, char separator) {
  // A separator is a character of its own: callers split at ',' and '|'.
  if (cp.IsLeadByte(static_cast<unsigned char>(separator)))
    return;
  const auto [before, after] = mbcs::SplitAtFirst(cp, text, separator);
  FUZZ_CHECK(std::make_pair(before, after) == ref::SplitAtFirst(cp, text, separator));
  const std::string_view sep(&separator, 1);
  FUZZ_CHECK(ref::FindLastOf(cp, before, sep) == mbcs::npos);
  if (before.size() == text.size()) {
    FUZZ_CHECK(before == text && after.empty());
    return;
  }
  FUZZ_CHECK(before + separator + after == text);
  const auto boundaries = ref::Boundaries(cp, text);
  FUZZ_CHECK(ref::IsBoundary(boundaries, before.size()));
  FUZZ_CHECK(ref::IsBoundary(boundaries, before.size() + 1));
}

void CheckFindLastOf(const CodePage& cp, const std::string& text, const std::string& chars) {
  const std::size_t at = mbcs::FindLastOf(cp, text, chars);
  FUZZ_CHECK(at == ref::FindLastOf(cp, text, chars));
  if (cp.id() == 1252) {
    FUZZ_CHECK(at == std::string_view(text).find_last_of(chars));
  }
  const bool ends = mbcs::EndsWithOneOf(cp, text, chars);
  FUZZ_CHECK(ends == ref::EndsWithOneOf(cp, text, chars));
  FUZZ_CHECK(!ends || at + 1 == text.size());
  if (at == mbcs::npos)
    return;
  const auto boundaries = ref::Boundaries(cp, text);
  FUZZ_CHECK(ref::IsBoundary(boundaries, at) && ref::IsBoundary(boundaries, at + 1));
  FUZZ_CHECK(chars.find(text[at]) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckFixedPages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const CodePage cp = fuzz::PickCodePage(input.Byte());
  const auto separator = static_cast<char>(input.Byte());
  const std::size_t from = input.Byte();
  const std::string text = input.Field();
  const std::string needle = input.Field();
  const std::string replacement = input.Field();

  CheckLeadByteRange(static_cast<unsigned char>(separator), static_cast<unsigned char>(from));
  CheckTrim(cp, text);
  CheckFind(cp, text, needle, from);
  CheckReplaceAll(cp, text, needle, replacement);
  CheckSplitAtFirst(cp, text, separator);
  CheckFindLastOf(cp, text, needle);
  return 0;
}

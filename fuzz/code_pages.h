// The ANSI code pages the text targets read their input under.
#pragma once

#include <array>

#include "text/mbcs_text.h"

namespace fuzz {

// Shift_JIS (932), a page without double-byte characters (1252), and one
// where every byte from 0x81 to 0xFE is a lead byte, as in the Chinese and
// Korean pages. The helpers take any byte behind a lead byte for its trail
// byte, so under the last page a separator can hide in any character.
inline text::CodePage PickCodePage(unsigned char selector) {
  switch (selector % 3) {
    case 0:
      return text::CodePage::ShiftJis();
    case 1:
      return text::CodePage::SingleByte(1252);
    default: {
      const std::array<text::CodePage::LeadByteRange, 1> wide{{{0x81, 0xFE}}};
      return text::CodePage::WithLeadBytes(936, wide);
    }
  }
}

}  // namespace fuzz

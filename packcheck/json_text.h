// Texts for the JSON output, which is always UTF-8: the settings file's
// values come in the package's ANSI code page, the checker's own texts and
// the names of files in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace packcheck {

// The text in UTF-8: UTF-8 stays as it is, any other text is read in the
// code page. A byte that does not convert is written as the four characters
// \xNN and sets `escaped`.
std::string Utf8Text(std::string_view text, std::uint32_t codePage, bool& escaped);

// A JSON string literal of Utf8Text.
std::string JsonText(std::string_view text, std::uint32_t codePage, bool& escaped);

}  // namespace packcheck

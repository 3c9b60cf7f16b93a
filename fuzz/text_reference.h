// Plain, slow references for the multibyte text helpers: the text is first
// cut into its characters, and every question is answered on that list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/mbcs_text.h"

namespace fuzz::reference {

// Where each character starts, and the text's end: a lead byte with a byte
// behind it starts a double-byte character, every other byte is one.
inline std::vector<std::size_t> Boundaries(const text::CodePage& cp, std::string_view text) {
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    starts.push_back(pos);
    const bool lead = cp.IsLeadByte(static_cast<unsigned char>(text[pos]));
    pos += (lead && pos + 1 < text.size()) ? 2 : 1;
  }
  starts.push_back(text.size());
  return starts;
}

inline bool IsBoundary(const std::vector<std::size_t>& boundaries, std::size_t pos) {
  return std::binary_search(boundaries.begin(), boundaries.end(), pos);
}

// The character at boundary index i is one byte long and one of `chars`.
inline bool IsSingleByteOneOf(std::string_view text, const std::vector<std::size_t>& boundaries,
                              std::size_t i, std::string_view chars) {
  return boundaries[i + 1] - boundaries[i] == 1 &&
         chars.find(text[boundaries[i]]) != std::string_view::npos;
}

inline std::string Trim(const text::CodePage& cp, std::string_view text) {
  const std::vector<std::size_t> b = Boundaries(cp, text);
  const std::string_view blanks(" \t\n\v\f\r");
  std::size_t first = 0;
  std::size_t last = b.size() - 1;  // index of the end
  while (first < last && IsSingleByteOneOf(text, b, first, blanks))
    ++first;
  while (last > first && IsSingleByteOneOf(text, b, last - 1, blanks))
    --last;
  return std::string(text.substr(b[first], b[last] - b[first]));
}

inline std::size_t Find(const text::CodePage& cp, std::string_view text, std::string_view needle,
                        std::size_t from) {
  for (std::size_t b : Boundaries(cp, text)) {
    if (b >= from && text.substr(b, needle.size()) == needle)
      return b;
  }
  return text::mbcs::npos;
}

inline std::string ReplaceAll(const text::CodePage& cp, std::string_view text,
                              std::string_view needle, std::string_view replacement) {
  if (needle.empty())
    return std::string(text);
  std::string result;
  std::size_t done = 0;
  for (std::size_t b : Boundaries(cp, text)) {
    if (b < done || text.substr(b, needle.size()) != needle)
      continue;
    result.append(text.substr(done, b - done)).append(replacement);
    done = b + needle.size();
  }
  return result.append(text.substr(done));
}

inline std::pair<std::string, std::string> SplitAtFirst(const text::CodePage& cp,
                                                        std::string_view text, char separator) {
  const std::vector<std::size_t> b = Boundaries(cp, text);
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    if (IsSingleByteOneOf(text, b, i, std::string_view(&separator, 1)))
      return {std::string(text.substr(0, b[i])), std::string(text.substr(b[i] + 1))};
  }
  return {std::string(text), std::string()};
}

inline std::size_t FindLastOf(const text::CodePage& cp, std::string_view text,
                              std::string_view chars) {
  const std::vector<std::size_t> b = Boundaries(cp, text);
  for (std::size_t i = b.size() - 1; i-- > 0;) {
    if (IsSingleByteOneOf(text, b, i, chars))
      return b[i];
  }
  return text::mbcs::npos;
}

inline bool EndsWithOneOf(const text::CodePage& cp, std::string_view text, std::string_view chars) {
  const std::vector<std::size_t> b = Boundaries(cp, text);
  return b.size() >= 2 && IsSingleByteOneOf(text, b, b.size() - 2, chars);
}

}  // namespace fuzz::reference

// The lines of a profile (INI) file as GetPrivateProfileStringA reads them,
// for the model's profile call and for the package checker alike.
//
// LF, CR LF and a CR alone each end a line (in a double-byte code page a
// lead byte takes the byte after it as its second, a line end too); a line is trimmed of the
// profile blanks; a line whose first character is then ';' is a comment
// (elsewhere ';' is part of the value); a header runs from '[' to the
// line's last ']' (without one the line is no header); an entry's key runs
// to its first '='. What a caller matches (the first section of a name, the
// first key of a name, letter case) stays the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/mbcs_text.h"

namespace platform {

// The blanks the profile calls strip around names and values: the C white
// space and Ctrl-Z.
bool IsProfileBlank(char c);
std::string_view TrimProfileBlanks(std::string_view text);

struct ProfileLine {
  enum class Kind { kHeader, kEntry };
  Kind kind = Kind::kEntry;
  int number = 0;         // from 1; CR LF ends one line
  std::string_view text;  // the whole line, trimmed
  // A header's name as written between the brackets, blanks included; an
  // entry's key, trimmed (the whole line for one without '=').
  std::string_view name;
  std::optional<std::string_view> value;  // trimmed; nothing without '='
};

// Where the line that starts at `begin` ends (at its CR or LF, or the end
// of the text), its characters stepped over whole; and where the next begins.
std::size_t ProfileLineEnd(std::string_view text, std::size_t begin, const text::CodePage& cp);
std::size_t NextProfileLine(std::string_view text, std::size_t end);

// The headers and entries of the text, its bytes read in `cp`, in order;
// blank lines and comments give none. The views point into `text`.
std::vector<ProfileLine> ScanProfileLines(std::string_view text,
                                          const text::CodePage& cp = text::CodePage::SingleByte());

// One pair of matching quotes (double or single) around the whole value
// dropped.
std::string_view DropProfileQuotes(std::string_view value);
// What the call copies out for an entry's value (before the buffer cuts
// it): the value without its quotes, up to its first NUL.
std::string ProfileValue(std::string_view value);

// The bytes of a value a buffer of `bufferSize` keeps: one goes to the NUL.
constexpr std::size_t ProfileBytesKept(std::uint32_t bufferSize) {
  return bufferSize == 0 ? 0 : bufferSize - 1;
}

}  // namespace platform

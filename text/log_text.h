// How the run log writes the values it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace text {

// Why a path read from the system is not used: best fit would have made it
// a look-alike, the path of another folder.
inline constexpr char kNotInCodePage[] = "holds a character the ANSI code page cannot hold exactly";

// A text in double quotation marks, so that blanks at its ends show.
std::string Quoted(const std::string& text);

// Text with each line break (CR LF, CR or LF) as one blank.
std::string OneLine(const std::string& text);

// A last-write time (100 ns steps since 1601, UTC) as
// "2020-09-13 12:26:40.1234567 UTC".
std::string FileTimeText(std::uint64_t fileTime);

// One key of a settings file as it was read: its value, or that it was
// missing or empty, and where a value was cut. `read` is the text the
// profile call gave, `value` the same trimmed. The profile call gives the
// default for a missing key, so a key written with the default's own text
// reads the same: `present` tells them apart where it is known.
std::string SettingStatement(const std::string& key, const std::string& read,
                             const std::string& value, const std::string& defaultValue,
                             std::uint32_t bufferSize, std::optional<bool> present = std::nullopt);

}  // namespace text

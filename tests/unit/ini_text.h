// Builds the text of a profile (INI) file for the fake file system.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fake {

using IniLines = std::vector<std::pair<std::string, std::string>>;

// One section of key=value lines, with Windows line ends.
inline std::string IniText(const IniLines& lines, const std::string& section = "Product") {
  std::string text = "[" + section + "]\r\n";
  for (const auto& [key, value] : lines)
    text += key + "=" + value + "\r\n";
  return text;
}

// A file's bytes in UTF-16 (little-endian) with its byte-order mark, as an
// editor saves a text that holds any character.
inline std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace fake

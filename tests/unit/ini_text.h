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

}  // namespace fake

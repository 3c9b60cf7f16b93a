// Small facts about what folder listings and registry reads hand back.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace platform {

// The "." and ".." entries that every folder listing starts with.
inline bool IsDotEntry(const std::string& name) {
  return name == "." || name == "..";
}

// Text data read into a buffer: up to its first NUL, never past `size`, so
// that a value stored without its NUL reads correctly.
inline std::string TextBeforeNul(const unsigned char* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(text, '\0', size);
  return std::string(text, nul ? static_cast<const char*>(nul) - text : size);
}

}  // namespace platform

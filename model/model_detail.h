// The model's own helpers, shared by the files that make its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/windows_model.h"

namespace model {

// Registry paths compare without regard to case, and a trailing backslash
// names the same key.
std::string RegistryKey(std::string_view path);

// Whether an access mask lets a handle write the file's data, appending
// included.
bool Writes(std::uint32_t access);

// The longest start of the text, in whole characters, within `bytes`.
std::string WholeCharsWithin(const CodePage& cp, const std::string& text, std::size_t bytes);

}  // namespace model

// Whether a key of a settings file is there, where its value alone cannot
// tell: the profile call gives the default for a missing key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace run {

// For a key that read as `defaultValue`: whether it is in the file, from a
// second read with another default. Nothing where the first read told
// already (it gave another text).
std::optional<bool> KeyIsPresent(platform::Platform& os, const std::string& section,
                                 const std::string& key, const std::string& defaultValue,
                                 const std::string& read, std::uint32_t bufferSize,
                                 const std::string& path);

}  // namespace run

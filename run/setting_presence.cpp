#include "run/setting_presence.h"

namespace run {

std::optional<bool> KeyIsPresent(platform::Platform& os, const std::string& section,
                                 const std::string& key, const std::string& defaultValue,
                                 const std::string& read, std::uint32_t bufferSize,
                                 const std::string& path) {
  if (read != defaultValue)
    return std::nullopt;
  // Any other default: a key that is there gives its own text again.
  const std::string otherDefault = defaultValue.empty() ? "?" : "";
  return os.GetPrivateProfileStringA(section, key, otherDefault, bufferSize, path) != otherDefault;
}

}  // namespace run

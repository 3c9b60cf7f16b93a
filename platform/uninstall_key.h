// The host's uninstall entry, the source of facts about the installed Tarnwick.
#pragma once

#include <string>

namespace platform {

inline constexpr char kUninstallKeyPrefix[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The key below HKEY_LOCAL_MACHINE, the product code joined on unchanged.
inline std::string ProductUninstallKey(const std::string& productCode) {
  return kUninstallKeyPrefix + productCode;
}

}  // namespace platform

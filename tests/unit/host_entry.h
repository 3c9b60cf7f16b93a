// The host's uninstall entry as the tests set one up: the key the programs
// open below HKEY_LOCAL_MACHINE, from the programs' own rule, and the
// values they read from it.
#pragma once

#include <string>

#include "model/windows_model.h"
#include "platform/uninstall_key.h"

namespace fake {

inline std::string HostKey(const std::string& productCode) {
  return platform::ProductUninstallKey(productCode);
}

// Writes the entry's values one by one: HostEntry(os.registry, code).Feature("Full").
class HostEntry {
 public:
  HostEntry(model::RegistryState& registry, const std::string& productCode)
      : registry_(registry), key_(HostKey(productCode)) {}

  HostEntry& InstallLocation(const std::string& folder) { return Set("InstallLocation", folder); }
  HostEntry& Feature(const std::string& feature) { return Set("InstallFeature", feature); }
  HostEntry& Version(const std::string& version) { return Set("DisplayVersion", version); }
  // Corvenna's install folder.
  HostEntry& InstallPath(const std::string& folder) { return Set("InstallPath0", folder); }

  const std::string& key() const { return key_; }

 private:
  HostEntry& Set(const char* name, const std::string& text) {
    registry_.SetString(key_, name, text);
    return *this;
  }

  model::RegistryState& registry_;
  std::string key_;
};

}  // namespace fake

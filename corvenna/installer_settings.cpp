#include "corvenna/installer_settings.h"

#include <cstdint>

#include "common/find_data.h"
#include "common/mbcs_text.h"
#include "common/uninstall_key.h"
#include "common/win_constants.h"

namespace corvenna {
namespace {

constexpr char kSection[] = "Product";
constexpr std::uint32_t kValueBufferSize = 255;
constexpr char kInstallPathValue[] = "InstallPath0";
constexpr std::uint32_t kInstallPathBufferSize = 260;

struct SettingsKey {
  const char* key;
  const char* defaultValue;
  std::string InstallerSettings::*field;
};

constexpr SettingsKey kSettingsKeys[] = {
    {"ProductGUID", kDefaultProductCode, &InstallerSettings::ProductGUID},
    {"Nordane_Option", "", &InstallerSettings::Nordane_Option},
    {"AddVEK", "0", &InstallerSettings::AddVEK},
};

}  // namespace

InstallerSettings ReadInstallerSettings(common::Platform& os, const std::string& moduleDirectory) {
  const std::string path = moduleDirectory + kSettingsFileName;
  const common::CodePage cp = os.GetAnsiCodePage();
  InstallerSettings settings;
  for (const SettingsKey& setting : kSettingsKeys) {
    settings.*setting.field = common::mbcs::Trim(
        cp, os.GetPrivateProfileStringA(kSection, setting.key, setting.defaultValue,
                                        kValueBufferSize, path));
  }
  return settings;
}

bool FindInstallPath(common::Platform& os, const std::string& productCode,
                     std::string& installPath) {
  const common::ErrorOr<common::UniqueRegKey> key = os.RegOpenKeyExA(
      common::RegRoot::kLocalMachine, common::ProductUninstallKey(productCode), 0, win::kKeyRead);
  if (!key || !*key)
    return false;

  unsigned char buffer[kInstallPathBufferSize] = {};
  const common::ErrorOr<common::RegValueInfo> read =
      os.RegQueryValueExA(key->get(), kInstallPathValue, false, buffer, kInstallPathBufferSize);
  if (!read)
    return false;

  std::string path = common::TextBeforeNul(
      buffer, read->size < kInstallPathBufferSize ? read->size : kInstallPathBufferSize);
  // An empty path would mirror into the root of the current drive.
  if (path.empty())
    return false;
  installPath = std::move(path);
  return true;
}

}  // namespace corvenna

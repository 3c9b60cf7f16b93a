#include "corvenna/installer_settings.h"

#include <cstdint>

#include "platform/find_data.h"
#include "platform/uninstall_key.h"
#include "platform/win_constants.h"
#include "run/setting_presence.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace corvenna {
namespace {

constexpr char kInstallPathValue[] = "InstallPath0";
constexpr std::uint32_t kInstallPathBufferSize = 260;

}  // namespace

InstallerSettings ReadInstallerSettings(platform::Platform& os, const std::string& moduleDirectory,
                                        run::RunLog& log) {
  const std::string path = moduleDirectory + kSettingsFileName;
  // Asked only for the log: a run without one makes the calls it always made.
  if (log.enabled()) {
    log.Write("Settings file " + text::Quoted(path) +
              (os.PathFileExistsA(path) ? "" : ": not found, every key takes its default"));
  }
  const text::CodePage cp = os.GetAnsiCodePage();
  InstallerSettings settings;
  for (const SettingsKey& setting : kSettingsKeys) {
    std::string read;
    if (setting.field == &InstallerSettings::Nordane_Option) {
      const platform::ErrorOr<std::string> exact = os.GetPrivateProfileStringNoBestFit(
          kSettingsSection, setting.key, setting.defaultValue, kValueBufferSize, path);
      if (!exact) {
        settings.nordaneOptionUnusable = exact.error() == win::kErrorNoUnicodeTranslation
                                             ? text::kNotInCodePage
                                             : "cannot be read: " + log.ErrorText(exact.error());
        log.Write(std::string(setting.key) + " " + settings.nordaneOptionUnusable);
        continue;
      }
      read = *exact;
    } else {
      read = os.GetPrivateProfileStringA(kSettingsSection, setting.key, setting.defaultValue,
                                         kValueBufferSize, path);
    }
    settings.*setting.field = text::mbcs::Trim(cp, read);
    if (log.enabled()) {
      log.Write(text::SettingStatement(
          setting.key, read, settings.*setting.field, setting.defaultValue, kValueBufferSize,
          run::KeyIsPresent(os, kSettingsSection, setting.key, setting.defaultValue, read,
                            kValueBufferSize, path)));
    }
  }
  return settings;
}

InstallPathLookup LookUpInstallPath(platform::Platform& os, const std::string& productCode,
                                    std::string& installPath, run::RunLog& log) {
  const std::string keyPath = platform::ProductUninstallKey(productCode);
  const platform::ErrorOr<platform::UniqueRegKey> key =
      os.RegOpenKeyExA(platform::RegRoot::kLocalMachine, keyPath, 0, win::kKeyRead);
  if (!key || !*key) {
    log.WriteCause("Uninstall entry HKEY_LOCAL_MACHINE\\" + keyPath + ": not found, " +
                   log.ErrorText(key.error()));
    return InstallPathLookup::kNotFound;
  }

  unsigned char buffer[kInstallPathBufferSize] = {};
  // Read without best fit: a look-alike of the install folder is another folder.
  const platform::ErrorOr<platform::RegValueInfo> read = os.RegQueryValueExNoBestFit(
      key->get(), kInstallPathValue, false, buffer, kInstallPathBufferSize);
  if (!read && read.error() == win::kErrorNoUnicodeTranslation) {
    log.WriteCause(std::string(kInstallPathValue) + " " + text::kNotInCodePage +
                   ": not used as a folder");
    return InstallPathLookup::kNotInCodePage;
  }
  if (!read) {
    log.WriteCause(std::string(kInstallPathValue) +
                   " cannot be read: " + log.ErrorText(read.error()));
    return InstallPathLookup::kNotFound;
  }

  std::string path = platform::TextBeforeNul(
      buffer, read->size < kInstallPathBufferSize ? read->size : kInstallPathBufferSize);
  // An empty path would mirror into the root of the current drive.
  if (path.empty()) {
    log.WriteCause(std::string(kInstallPathValue) + " is empty: no install folder");
    return InstallPathLookup::kNotFound;
  }
  log.Write(std::string(kInstallPathValue) + " = " + text::Quoted(path));
  installPath = std::move(path);
  return InstallPathLookup::kFound;
}

}  // namespace corvenna

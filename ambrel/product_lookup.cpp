#include "ambrel/product_lookup.h"

#include <cstdlib>
#include <memory>

#include "platform/find_data.h"
#include "platform/uninstall_key.h"
#include "platform/win_constants.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace ambrel {
namespace {

constexpr char kInstallLocationValue[] = "InstallLocation";
constexpr char kInstallFeatureValue[] = "InstallFeature";

// Lets unique_ptr release the malloc buffer with free on every return path; the default deleter
// would use delete, which does not match malloc.
struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

namespace {

using QueryCall = platform::ErrorOr<platform::RegValueInfo> (platform::Platform::*)(
    platform::RegKeyHandle, const std::string&, bool, unsigned char*, std::uint32_t);

// The value's text when it is a REG_SZ, empty text for any other failure;
// the error only where the value cannot be read exactly.
platform::ErrorOr<std::string> ReadText(platform::Platform& os, QueryCall query,
                                        platform::RegRoot root, const std::string& subKey,
                                        const std::string& valueName) {
  const platform::ErrorOr<platform::UniqueRegKey> key =
      os.RegOpenKeyExA(root, subKey, 0, win::kKeyRead);
  if (!key || !*key)
    return std::string();

  const platform::ErrorOr<platform::RegValueInfo> sized =
      (os.*query)(key->get(), valueName, true, nullptr, 0);
  if (!sized && sized.error() == win::kErrorNoUnicodeTranslation)
    return platform::WinError{sized.error()};
  if (!sized || sized->type != win::kRegSz)
    return std::string();

  // malloc, not new: a failed allocation is an outcome here, not an exception.
  std::unique_ptr<unsigned char, FreeDeleter> buffer(
      static_cast<unsigned char*>(std::malloc(sized->size == 0 ? 1 : sized->size)));
  if (!buffer)
    return std::string();

  const platform::ErrorOr<platform::RegValueInfo> read =
      (os.*query)(key->get(), valueName, false, buffer.get(), sized->size);
  if (!read && read.error() == win::kErrorNoUnicodeTranslation)
    return platform::WinError{read.error()};
  if (!read)
    return std::string();

  // The data may lack its terminating NUL, or be empty: never read past what
  // the call reported.
  return platform::TextBeforeNul(buffer.get(), read->size < sized->size ? read->size : sized->size);
}

}  // namespace

std::string ReadRegistryString(platform::Platform& os, platform::RegRoot root,
                               const std::string& subKey, const std::string& valueName) {
  return ReadText(os, &platform::Platform::RegQueryValueExA, root, subKey, valueName)
      .value_or(std::string());
}

platform::ErrorOr<std::string> ReadRegistryPath(platform::Platform& os, platform::RegRoot root,
                                                const std::string& subKey,
                                                const std::string& valueName) {
  return ReadText(os, &platform::Platform::RegQueryValueExNoBestFit, root, subKey, valueName);
}

bool IsProductInstalled(platform::Platform& os, const SetupDefinition& definition,
                        run::RunLog& log) {
  if (definition.ProductGUID.empty() || definition.ProductGUID == kNoProduct) {
    log.WriteCause("ProductGUID is missing or empty: no product to look for");
    return false;
  }
  const std::string path = platform::ProductUninstallKey(definition.ProductGUID);
  const platform::ErrorOr<platform::UniqueRegKey> key =
      os.RegOpenKeyExA(platform::RegRoot::kLocalMachine, path, 0, win::kKeyRead);
  const bool found = key && *key;
  if (found)
    log.Write("Uninstall entry HKEY_LOCAL_MACHINE\\" + path + ": found");
  else
    log.WriteCause("Uninstall entry HKEY_LOCAL_MACHINE\\" + path + ": not found, " +
                   log.ErrorText(key.error()));
  return found;
}

bool IsTargetFeatureInstalled(platform::Platform& os, const SetupDefinition& definition,
                              run::RunLog& log) {
  if (definition.TargetFeature.empty()) {
    log.Write("TargetFeature is empty: no feature required");
    return true;
  }
  if (definition.TargetFeature == kNoFeature) {
    log.WriteCause("TargetFeature is missing: refused");
    return false;
  }
  const std::string installed = ReadRegistryString(
      os, platform::RegRoot::kLocalMachine, platform::ProductUninstallKey(definition.ProductGUID),
      kInstallFeatureValue);
  const bool matches = installed == definition.TargetFeature;
  const std::string verdict = "InstallFeature " + text::Quoted(installed) +
                              " against TargetFeature " + text::Quoted(definition.TargetFeature) +
                              ": ";
  if (matches)
    log.Write(verdict + "matches");
  else
    log.WriteCause(verdict + "does not match");
  return matches;
}

platform::ErrorOr<std::string> GetInstallLocation(platform::Platform& os,
                                                  const std::string& productCode,
                                                  run::RunLog& log) {
  platform::ErrorOr<std::string> location =
      ReadRegistryPath(os, platform::RegRoot::kLocalMachine,
                       platform::ProductUninstallKey(productCode), kInstallLocationValue);
  if (!location) {
    log.WriteCause(std::string(kInstallLocationValue) + " " + text::kNotInCodePage +
                   ": not used as a folder");
    return location;
  }
  if (text::mbcs::EndsWithOneOf(os.GetAnsiCodePage(), *location, "\\"))
    location->pop_back();
  return location;
}

}  // namespace ambrel

// The outcome of a Corvenna run; it is also the process exit code.
#pragma once

#include <cstdint>

namespace corvenna {

// 5 and 7 are never produced.
enum InstallerResult : std::int32_t {
  Installed = 0,
  FrameworkUnavailable = 1,
  HostNotInstalled = 2,
  FolderCreationFailed = 3,
  FileCopyFailed = 4,
  LaunchFailed = 6,
  LocaleNotAccepted = 8,
  RegistryWriteFailed = 9,
  // /verify: a file of the pack is not installed as the copy would leave it.
  NotInPlace = 10,
};

// The result's name as the log writes it.
inline const char* InstallerResultName(InstallerResult result) {
  switch (result) {
    case Installed:
      return "Installed";
    case FrameworkUnavailable:
      return "FrameworkUnavailable";
    case HostNotInstalled:
      return "HostNotInstalled";
    case FolderCreationFailed:
      return "FolderCreationFailed";
    case FileCopyFailed:
      return "FileCopyFailed";
    case LaunchFailed:
      return "LaunchFailed";
    case LocaleNotAccepted:
      return "LocaleNotAccepted";
    case RegistryWriteFailed:
      return "RegistryWriteFailed";
    case NotInPlace:
      return "NotInPlace";
  }
  return "unknown";
}

}  // namespace corvenna

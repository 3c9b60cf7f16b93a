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
};

}  // namespace corvenna

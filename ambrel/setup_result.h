// The outcome of an Ambrel run; it is also the process exit code.
#pragma once

#include <cstdint>

namespace ambrel {

enum SetupResult : std::int32_t {
  Completed = 0,
  LocaleRejected = 1,
  ProductNotInstalled = 2,
  SetupFailed = 3,
  FrameworkInitFailed = 4,
  FeatureMismatch = 5,
  VersionIncompatible = 6,
  LaterVersionInstalled = 7,
  // /verify: the package's driver file is not in Prop.
  NotInPlace = 10,
};

// The result's name as the log writes it.
inline const char* SetupResultName(SetupResult result) {
  switch (result) {
    case Completed:
      return "Completed";
    case LocaleRejected:
      return "LocaleRejected";
    case ProductNotInstalled:
      return "ProductNotInstalled";
    case SetupFailed:
      return "SetupFailed";
    case FrameworkInitFailed:
      return "FrameworkInitFailed";
    case FeatureMismatch:
      return "FeatureMismatch";
    case VersionIncompatible:
      return "VersionIncompatible";
    case LaterVersionInstalled:
      return "LaterVersionInstalled";
    case NotInPlace:
      return "NotInPlace";
  }
  return "unknown";
}

}  // namespace ambrel

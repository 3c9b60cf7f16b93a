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
};

}  // namespace ambrel

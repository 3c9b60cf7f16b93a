// Platforms that forward calls to another: a decorator derives from one and
// writes only the calls it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

// Forwards only the calls that change nothing that outlasts the run
// (CallEffect::kReads). Every other call (one that changes the machine or
// the screen, reads the files by path, or takes a handle) is left to the
// decorator: one that stands between the logic and the machine, as a
// what-if run does, cannot leave one out and still compile.
class ReadThroughPlatform : public Platform {
 public:
  explicit ReadThroughPlatform(Platform& inner) : inner_(inner) {}

#define PLATFORM_READ_THROUGH_kReads(result, name, parameters, arguments) \
  result name parameters override {                                       \
    return inner_.name arguments;                                         \
  }
#define PLATFORM_READ_THROUGH_kReadsFiles(result, name, parameters, arguments)
#define PLATFORM_READ_THROUGH_kUsesHandle(result, name, parameters, arguments)
#define PLATFORM_READ_THROUGH_kShows(result, name, parameters, arguments)
#define PLATFORM_READ_THROUGH_kChanges(result, name, parameters, arguments)
#define PLATFORM_READ_THROUGH_kChangesWhenAsked(result, name, parameters, arguments)
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_READ_THROUGH_##effect(result, name, parameters, arguments)
#include "platform/platform_calls.def"
#undef PLATFORM_READ_THROUGH_kReads
#undef PLATFORM_READ_THROUGH_kReadsFiles
#undef PLATFORM_READ_THROUGH_kUsesHandle
#undef PLATFORM_READ_THROUGH_kShows
#undef PLATFORM_READ_THROUGH_kChanges
#undef PLATFORM_READ_THROUGH_kChangesWhenAsked

 protected:
  Platform& inner() {
    return inner_;
  }

 private:
  Platform& inner_;
};

// Forwards every call: for a decorator that only looks on, or changes a
// few answers, and lets every change through.
class ProxyPlatform : public ReadThroughPlatform {
 public:
  explicit ProxyPlatform(Platform& inner) : ReadThroughPlatform(inner) {}

#define PLATFORM_PROXY_kReads(result, name, parameters, arguments)
#define PLATFORM_PROXY_OTHER(result, name, parameters, arguments) \
  result name parameters override {                               \
    return inner().name arguments;                                \
  }
#define PLATFORM_PROXY_kReadsFiles PLATFORM_PROXY_OTHER
#define PLATFORM_PROXY_kUsesHandle PLATFORM_PROXY_OTHER
#define PLATFORM_PROXY_kShows PLATFORM_PROXY_OTHER
#define PLATFORM_PROXY_kChanges PLATFORM_PROXY_OTHER
#define PLATFORM_PROXY_kChangesWhenAsked PLATFORM_PROXY_OTHER
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_PROXY_##effect(result, name, parameters, arguments)
#include "platform/platform_calls.def"
#undef PLATFORM_PROXY_kReads
#undef PLATFORM_PROXY_OTHER
#undef PLATFORM_PROXY_kReadsFiles
#undef PLATFORM_PROXY_kUsesHandle
#undef PLATFORM_PROXY_kShows
#undef PLATFORM_PROXY_kChanges
#undef PLATFORM_PROXY_kChangesWhenAsked
};

}  // namespace platform

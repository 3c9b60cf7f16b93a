// Copying the package's .sys file into the host's "Prop" folder under a
// numbered name, once.
#pragma once

#include <cstdint>
#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"
#include "run/run_switches.h"

namespace ambrel {

// True when there was nothing to deploy, an equal copy was there, or the copy
// succeeded; false when the copy failed, the folder listing broke off, or
// the lock was taken by something else or held by another run for all of
// `lockWaitSeconds`.
bool DeployDriverFile(platform::Platform& os, const std::string& moduleDirectory,
                      const SetupDefinition& definition, run::RunLog& log = run::NoRunLog(),
                      std::uint32_t lockWaitSeconds = run::kDefaultLockWaitSeconds);

// Both files readable, of the same size, and of the same last-write time
// or the same bytes.
bool IsSameFile(platform::Platform& os, const std::string& source, const std::string& destination);

}  // namespace ambrel

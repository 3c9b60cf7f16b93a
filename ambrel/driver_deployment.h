// Copying the package's .sys file into the host's "Prop" folder under a
// numbered name, once.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// True when there was nothing to deploy, an equal copy was there, or the copy
// succeeded; false when the copy failed or the folder listing broke off.
bool DeployDriverFile(common::Platform& os, const std::string& moduleDirectory,
                      const SetupDefinition& definition, common::RunLog& log = common::NoRunLog());

// Both files readable, of the same size, and of the same last-write time
// or the same bytes.
bool IsSameFile(common::Platform& os, const std::string& source, const std::string& destination);

}  // namespace ambrel

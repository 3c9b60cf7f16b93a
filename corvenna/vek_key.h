// The host's empty "Vek" key, created when the settings ask for it.
#pragma once

#include <string>

#include "corvenna/installer_result.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

// "SOFTWARE\Velmora\Tarnwick\Manual\" and the product code, ending with "\".
std::string VekParentKeyPath(const text::CodePage& cp, const std::string& productCode);

// True when the key exists afterwards, created now or already there.
bool RegisterVekKey(platform::Platform& os, const std::string& productCode,
                    run::RunLog& log = run::NoRunLog());

// Gives the key the two-entry access list; Installed (0) or RegistryWriteFailed (9).
InstallerResult ResetKeyAccess(platform::Platform& os, const std::string& keyPath,
                               run::RunLog& log = run::NoRunLog());

// The access list that ResetKeyAccess writes: interactive users may read,
// administrators have full access.
platform::DaclSecurityDescriptor VekParentAccess();

}  // namespace corvenna

// The host's empty "Vek" key, created when the settings ask for it.
#pragma once

#include <string>

#include "corvenna/installer_result.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

// "SOFTWARE\Velmora\Tarnwick\Manual\" and the product code, ending with "\".
std::string VekParentKeyPath(const common::CodePage& cp, const std::string& productCode);

// True when the key exists afterwards, created now or already there.
bool RegisterVekKey(common::Platform& os, const std::string& productCode,
                    common::RunLog& log = common::NoRunLog());

// Gives the key the two-entry access list; Installed (0) or RegistryWriteFailed (9).
InstallerResult ResetKeyAccess(common::Platform& os, const std::string& keyPath,
                               common::RunLog& log = common::NoRunLog());

// The access list that ResetKeyAccess writes: interactive users may read,
// administrators have full access.
common::DaclSecurityDescriptor VekParentAccess();

}  // namespace corvenna

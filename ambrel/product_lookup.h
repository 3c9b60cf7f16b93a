// Questions answered from the host's uninstall entry.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// A REG_SZ value's text; empty text for every failure (and for an empty value).
std::string ReadRegistryString(common::Platform& os, common::RegRoot root,
                               const std::string& subKey, const std::string& valueName);

bool IsProductInstalled(common::Platform& os, const SetupDefinition& definition,
                        common::RunLog& log = common::NoRunLog());
bool IsTargetFeatureInstalled(common::Platform& os, const SetupDefinition& definition,
                              common::RunLog& log = common::NoRunLog());

// As ReadRegistryString, but a text the code page cannot hold exactly fails
// with ERROR_NO_UNICODE_TRANSLATION: a look-alike of a folder is never one.
common::ErrorOr<std::string> ReadRegistryPath(common::Platform& os, common::RegRoot root,
                                              const std::string& subKey,
                                              const std::string& valueName);

// "InstallLocation" less one trailing backslash; empty text when there is
// none. Fails where the code page cannot hold it exactly.
common::ErrorOr<std::string> GetInstallLocation(common::Platform& os,
                                                const std::string& productCode,
                                                common::RunLog& log = common::NoRunLog());

}  // namespace ambrel

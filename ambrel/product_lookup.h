// Questions answered from the host's uninstall entry.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// A REG_SZ value's text; empty text for every failure (and for an empty value).
std::string ReadRegistryString(platform::Platform& os, platform::RegRoot root,
                               const std::string& subKey, const std::string& valueName);

bool IsProductInstalled(platform::Platform& os, const SetupDefinition& definition,
                        run::RunLog& log = run::NoRunLog());
bool IsTargetFeatureInstalled(platform::Platform& os, const SetupDefinition& definition,
                              run::RunLog& log = run::NoRunLog());

// As ReadRegistryString, but a text the code page cannot hold exactly fails
// with ERROR_NO_UNICODE_TRANSLATION: a look-alike of a folder is never one.
platform::ErrorOr<std::string> ReadRegistryPath(platform::Platform& os, platform::RegRoot root,
                                                const std::string& subKey,
                                                const std::string& valueName);

// "InstallLocation" less one trailing backslash; empty text when there is
// none. Fails where the code page cannot hold it exactly.
platform::ErrorOr<std::string> GetInstallLocation(platform::Platform& os,
                                                  const std::string& productCode,
                                                  run::RunLog& log = run::NoRunLog());

}  // namespace ambrel

// Ambrel.ini: the five target keys, the commands and the driver file.
#pragma once

#include <cstdint>
#include <string>

#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/ini_file.h"
#include "packcheck/package_folder.h"

namespace packcheck {

// `host` may be null; when given, its locale and version shape the rules.
// Gives the code page the file's ANSI texts are read in.
std::uint32_t CheckAmbrelPackage(const PackageFolder& folder, const std::string& fileName,
                                 const IniFile& ini, const HostDescription* host,
                                 Findings& findings);

}  // namespace packcheck

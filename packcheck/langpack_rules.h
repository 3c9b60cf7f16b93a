// A language pack: Tessaly.ini, the folder SRC and Corvenna's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/ini_file.h"
#include "packcheck/package_folder.h"

namespace packcheck {

// `ini` is nothing when the pack has no Tessaly.ini; `host` and `args` may
// be absent. Gives the code page the file's ANSI texts are read in.
std::uint32_t CheckLanguagePack(const PackageFolder& folder, const std::string& fileName,
                                const IniFile* ini, const HostDescription* host,
                                const std::optional<std::vector<std::string>>& args,
                                Findings& findings);

}  // namespace packcheck

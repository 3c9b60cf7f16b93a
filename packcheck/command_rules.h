// Ambrel's command entries ExcecuteFile01 to ExcecuteFile99 and its driver file.
#pragma once

#include <string>

#include "ambrel/command_list.h"
#include "packcheck/findings.h"
#include "packcheck/ini_rules.h"
#include "packcheck/package_folder.h"
#include "platform/profile_lines.h"

namespace packcheck {

inline constexpr std::size_t kCommandKeptBytes =
    platform::ProfileBytesKept(ambrel::kEntryBufferSize);

// The rule of PathIsRelativeA: absolute when it begins with a backslash or
// its second character is a colon.
bool IsRelativePath(const std::string& path);

using ambrel::CommandKey;

// Keys that look like command entries but are never read (the English
// spelling ExecuteFile, or a number not of two digits); true when reported.
bool ReportMisreadCommandKey(const std::string& file, const IniEntry& entry, Findings& findings);

void CheckCommandList(const PackageFolder& folder, const CheckedIni& file, Findings& findings);

// The .sys file beside the program: none, one in a sub-folder, or several.
void CheckDriverFile(const PackageFolder& folder, Findings& findings);

}  // namespace packcheck

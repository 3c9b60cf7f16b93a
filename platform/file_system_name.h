// The one rule for the name the file system gives a path, as Windows forms
// it before any file system sees it. The model, the what-if run's planned
// files and the checker all find files by it.
#pragma once

#include <string>
#include <string_view>

#include "text/mbcs_text.h"

namespace platform {

// The path as Windows hands it to the file system, without making it
// absolute: "/" read as "\", a run of separators as one (the leading pair
// of a network path stays), "." and ".." names resolved (a relative path
// keeps the ".." it begins with), one dot dropped from the end of each
// folder's name and every dot and blank from the end of the last name.
// "C:\Host\b.txt.", "C:\Host\\b.txt" and "C:\Host\Prop.\..\b.txt " are all
// C:\Host\b.txt; "C:\Host \b.txt" is not. The letter case stays.
std::string FileSystemPath(const text::CodePage& cp, std::string_view path);

// The key under which the file system finds a path: its FileSystemPath with
// ASCII in lower case outside double-byte characters, as the file system
// compares names, and no separator at the end.
std::string PathKey(const text::CodePage& cp, std::string_view path);

}  // namespace platform

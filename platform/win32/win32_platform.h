// The real platform: every operation is the Win32 call of the same name.
// This header stays free of windows.h; only win32_platform.cpp includes it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The program's arguments (its own name left out) read in UTF-16 and given
// as UTF-8: names of any language, whatever the ANSI code page can hold.
std::vector<std::string> Utf8Arguments();

// Whether the file or folder is a reparse point: a junction or a link,
// which a walk of a package does not follow.
bool IsReparsePoint(const std::wstring& path);

// Limits the DLL search of this process to System32, where the system
// offers that; to be called before anything else.
void RestrictDllSearchToSystem32();

class Win32Platform final : public Platform {
 public:
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  result name parameters override;
#include "platform/platform_calls.def"
};

}  // namespace platform

// Ambrel's string table and console text, written out byte for byte so that
// the tests compare against the texts themselves, not against the program's
// own copies of them.
#pragma once

#include <cstdint>
#include <string>

#include "tests/unit/fake_platform.h"

namespace fake {

// The entry in English (1033) or Japanese (1041, Shift_JIS bytes).
std::string AmbrelText(std::uint16_t language, std::uint32_t id);

// Loads messages 102 to 106 in both languages into the fake's string table.
void AddAmbrelStringTable(FakePlatform& os);

// "Fatal error : the initialisation of MFC failed." and a line feed, in Shift_JIS.
extern const char kFrameworkFailureStdout[];

}  // namespace fake

// Ambrel's string table and the framework's console text, as the fake hands
// them out, from the programs' own message tables (ambrel/messages.toml,
// run/messages.toml).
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
std::string FrameworkFailureStdout();

}  // namespace fake

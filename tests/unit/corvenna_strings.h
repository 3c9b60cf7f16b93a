// Corvenna's string table as the fake hands it out, from the program's own
// message table (corvenna/messages.toml).
#pragma once

#include <cstdint>
#include <string>

#include "tests/unit/fake_platform.h"

namespace fake {

// The entry in English (1033) or Japanese (1041, Shift_JIS bytes).
std::string CorvennaText(std::uint16_t language, std::uint32_t id);

// Loads entries 103 to 108 in both languages into the fake's string table.
void AddCorvennaStringTable(FakePlatform& os);

}  // namespace fake

// Corvenna's string table, written out byte for byte so that the tests
// compare against the texts themselves, not against the program's own copies.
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

/*
 * Both functions hand the same message table to the general helpers, so an expected text and the
 * fake's entry share one source.
 */
#include "tests/unit/corvenna_strings.h"

#include "messages/corvenna_messages.h"
#include "run/string_table_entry.h"
#include "tests/unit/string_table_text.h"

namespace fake {

std::string CorvennaText(std::uint16_t language, std::uint32_t id) {
  return StringTableText(corvenna::messages::kStringTable, language, id);
}

void AddCorvennaStringTable(FakePlatform& os) {
  AddStringTable(os, corvenna::messages::kStringTable);
}

}  // namespace fake

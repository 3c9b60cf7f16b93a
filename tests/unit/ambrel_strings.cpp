/*
 * Hands the tests the programs' own message texts, both as expected values and as the fake's
 * string resources, so that no test repeats a wording by hand.
 */
#include "tests/unit/ambrel_strings.h"

#include "messages/ambrel_messages.h"
#include "messages/run_messages.h"
#include "run/string_table_entry.h"
#include "tests/unit/string_table_text.h"

namespace fake {

std::string FrameworkFailureStdout() {
  return std::string(run::messages::kFrameworkInitFailureTextCp932) + "\n";
}

std::string AmbrelText(std::uint16_t language, std::uint32_t id) {
  return StringTableText(ambrel::messages::kStringTable, language, id);
}

void AddAmbrelStringTable(FakePlatform& os) {
  AddStringTable(os, ambrel::messages::kStringTable);
}

}  // namespace fake

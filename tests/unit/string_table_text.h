// A program's string table as the fake's LoadStringA hands it out: English
// (1033) as it stands, Japanese (1041) in the ANSI code page, Shift_JIS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/string_table_entry.h"
#include "tests/unit/fake_platform.h"

namespace fake {

inline constexpr std::uint16_t kStringTableEnglish = 1033;
inline constexpr std::uint16_t kStringTableJapanese = 1041;

// The entry's bytes in that language; empty text for any other language or id.
template <std::size_t N>
std::string StringTableText(const run::StringTableEntry (&table)[N], std::uint16_t language,
                            std::uint32_t id) {
  const run::StringTableEntry* entry = run::FindStringTableEntry(table, id);
  if (entry == nullptr)
    return std::string();
  if (language == kStringTableEnglish)
    return entry->english;
  return language == kStringTableJapanese ? entry->japaneseCp932 : std::string();
}

// Loads every entry in both languages into the fake's string table.
template <std::size_t N>
void AddStringTable(FakePlatform& os, const run::StringTableEntry (&table)[N]) {
  for (const run::StringTableEntry& entry : table) {
    os.ui.AddString(kStringTableEnglish, entry.id, entry.english);
    os.ui.AddString(kStringTableJapanese, entry.id, entry.japaneseCp932);
  }
}

}  // namespace fake

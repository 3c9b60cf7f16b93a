// One entry of a program's string table, as the generated message headers
// hold it (scripts/gen_messages.py, from each program's messages.toml).
#pragma once

#include <cstddef>
#include <cstdint>

namespace run {

struct StringTableEntry {
  std::uint32_t id;
  const char* english;        // UTF-8, ASCII only
  const char* japanese;       // UTF-8
  const char* japaneseCp932;  // what LoadStringA hands out on a Japanese system
};

// The entry numbered `id`, or null where the table has none.
template <std::size_t N>
constexpr const StringTableEntry* FindStringTableEntry(const StringTableEntry (&table)[N],
                                                       std::uint32_t id) {
  for (const StringTableEntry& entry : table) {
    if (entry.id == id)
      return &entry;
  }
  return nullptr;
}

}  // namespace run

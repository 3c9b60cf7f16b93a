// The Windows locale ids, with their ANSI code pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packcheck {

struct KnownLocale {
  std::uint32_t id;
  const char* name;
  std::uint32_t ansiCodePage;  // 0: none, the locale's texts are Unicode only
};

// Nothing for an id not in the table.
const KnownLocale* FindLocale(std::uint32_t id);

// Adds the ANSI code page of a known locale to `pages`, once.
void AddAnsiCodePageOf(std::uint32_t locale, std::vector<std::uint32_t>& pages);

// The code page a package's ANSI texts are read in: the first of the
// target code pages, else 1252.
std::uint32_t TextCodePage(const std::vector<std::uint32_t>& pages);

// "1025 Arabic (Saudi Arabia), 1026 Bulgarian, ...", the whole table once.
std::string KnownLocaleList();

}  // namespace packcheck

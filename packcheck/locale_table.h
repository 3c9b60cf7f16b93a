// The Windows locale ids a package is likely to name, with their ANSI code pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packcheck {

struct KnownLocale {
  std::uint32_t id;
  const char* name;
  std::uint32_t ansiCodePage;
};

// Nothing for an id not in the table.
const KnownLocale* FindLocale(std::uint32_t id);

// Adds the ANSI code page of a known locale to `pages`, once.
void AddAnsiCodePageOf(std::uint32_t locale, std::vector<std::uint32_t>& pages);

// The code page a package's ANSI texts are read in: the first of the
// target code pages, else 1252.
std::uint32_t TextCodePage(const std::vector<std::uint32_t>& pages);

// "1041 Japanese, 1033 English (US), ..." for messages.
std::string KnownLocaleList();

}  // namespace packcheck

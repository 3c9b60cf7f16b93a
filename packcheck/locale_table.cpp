/*
 * Keeps a fixed table of Windows locale ids with a name and an ANSI code page each, and answers
 * lookups by scanning it from the top. Language lists and code page choices are drawn from the
 * same rows, so a new row reaches the lookup and the printed list together.
 */
#include "packcheck/locale_table.h"

#include <algorithm>

namespace packcheck {
namespace {

constexpr KnownLocale kLocales[] = {
    {1041, "Japanese", 932},
    {1033, "English (US)", 1252},
    {2057, "English (UK)", 1252},
    {3082, "Spanish", 1252},
    {1031, "German", 1252},
    {1036, "French", 1252},
    {1040, "Italian", 1252},
    {1046, "Portuguese (Brazil)", 1252},
    {2070, "Portuguese (Portugal)", 1252},
    {1043, "Dutch", 1252},
    {1053, "Swedish", 1252},
    {1030, "Danish", 1252},
    {1044, "Norwegian", 1252},
    {1035, "Finnish", 1252},
    {2052, "Chinese (PRC)", 936},
    {1028, "Chinese (Taiwan)", 950},
    {1042, "Korean", 949},
    {1049, "Russian", 1251},
    {1045, "Polish", 1250},
    {1029, "Czech", 1250},
    {1038, "Hungarian", 1250},
    {1055, "Turkish", 1254},
    {1032, "Greek", 1253},
    {1054, "Thai", 874},
    // Spanish of the traditional sort: a system with it is matched as 3082.
    {1034, "Spanish (traditional sort)", 1252},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const KnownLocale* FindLocale(std::uint32_t id) {
  for (const KnownLocale& locale : kLocales) {
    if (locale.id == id)
      return &locale;
  }
  return nullptr;
}

std::uint32_t TextCodePage(const std::vector<std::uint32_t>& pages) {
  return pages.empty() ? 1252 : pages.front();
}

std::string KnownLocaleList() {
  std::string list;
  for (const KnownLocale& locale : kLocales) {
    // The row stays findable by its id; the list already offers Spanish as 3082.
    if (locale.id == 1034)
      continue;
    if (!list.empty())
      list += ", ";
    list += std::to_string(locale.id) + " " + locale.name;
  }
  return list;
}

// An unknown locale leaves `pages` as it was. New pages go to the end, so the order of the calls
// decides what TextCodePage gives: 1041 and then 1033 make {932, 1252}, read as 932.
void AddAnsiCodePageOf(std::uint32_t locale, std::vector<std::uint32_t>& pages) {
  const KnownLocale* known = FindLocale(locale);
  if (known && std::find(pages.begin(), pages.end(), known->ansiCodePage) == pages.end())
    pages.push_back(known->ansiCodePage);
}

}  // namespace packcheck

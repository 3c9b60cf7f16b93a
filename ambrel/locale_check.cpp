#include "ambrel/locale_check.h"

#include "run/system_locale.h"
#include "text/mbcs_text.h"

namespace ambrel {

std::vector<std::string> LocaleListItems(const text::CodePage& cp, const std::string& list) {
  // Items are kept as written: no blank is removed, and a trailing comma
  // adds no item.
  std::vector<std::string> items;
  std::string rest = list;
  while (!rest.empty()) {
    auto [item, tail] = text::mbcs::SplitAtFirst(cp, rest, ',');
    items.push_back(std::move(item));
    rest = std::move(tail);
  }
  return items;
}

bool CheckSystemLocale(platform::Platform& os, const SetupDefinition& definition,
                       run::RunLog& log) {
  const std::string systemLocale = run::SystemLocaleText(os);
  const std::string& list = definition.LocaleID;
  if (list.empty()) {
    log.Write("LocaleID is empty: system locale " + systemLocale + " accepted");
    return true;
  }
  if (list == kNoLocaleId) {
    log.WriteCause("LocaleID is missing: system locale " + systemLocale + " refused");
    return false;
  }
  const std::string verdict =
      "System locale " + systemLocale + " against LocaleID " + text::Quoted(list) + ": ";

  for (const std::string& item : LocaleListItems(os.GetAnsiCodePage(), list)) {
    if (item == systemLocale) {
      log.Write(verdict + "accepted");
      return true;
    }
  }
  log.WriteCause(verdict + "not in the list, refused");
  return false;
}

}  // namespace ambrel

#include "ambrel/locale_check.h"

#include "common/mbcs_text.h"
#include "common/system_locale.h"

namespace ambrel {

bool CheckSystemLocale(common::Platform& os, const SetupDefinition& definition) {
  const std::string systemLocale = common::SystemLocaleText(os);
  const std::string& list = definition.LocaleID;
  if (list.empty())
    return true;
  if (list == kNoLocaleId)
    return false;

  // Items are compared as written: no blank is removed, and a trailing comma
  // adds no item.
  const common::CodePage cp = os.GetAnsiCodePage();
  std::string rest = list;
  while (!rest.empty()) {
    auto [item, tail] = common::mbcs::SplitAtFirst(cp, rest, ',');
    if (item == systemLocale)
      return true;
    rest = std::move(tail);
  }
  return false;
}

}  // namespace ambrel

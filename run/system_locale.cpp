/*
 * Takes the locale id afresh on each call, folds 1034 into 3082 and formats it as signed decimal.
 */
#include "run/system_locale.h"

#include <cstdint>

#include "platform/win_constants.h"

namespace run {

std::string SystemLocaleText(platform::Platform& os) {
  std::uint32_t lcid = os.GetSystemDefaultLCID();
  if (lcid == win::kLcidSpanishTraditional)
    lcid = win::kLcidSpanishModern;
  return std::to_string(static_cast<std::int32_t>(lcid));
}

}  // namespace run

#include "ambrel/version_check.h"

#include <cstdint>
#include <limits>

#include "ambrel/product_lookup.h"
#include "common/uninstall_key.h"

namespace ambrel {
namespace {

constexpr char kDisplayVersionValue[] = "DisplayVersion";

// A full stop is never the trail byte of a double-byte character, so a plain
// byte search finds the part separators in any ANSI code page.
constexpr char kPartSeparator = '.';

bool IsNumberSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading white space, an optional sign, then digits; saturates at the
// limits of a signed 32-bit integer; no digits read as 0.
std::int32_t PartNumber(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsNumberSpace(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    negative = text[pos++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > kMax + 1)
      value = kMax + 1;  // enough to saturate either way
  }
  if (negative)
    value = -value;
  if (value > kMax)
    return static_cast<std::int32_t>(kMax);
  if (value < kMin)
    return static_cast<std::int32_t>(kMin);
  return static_cast<std::int32_t>(value);
}

// The parts left over on one side when the other version has run out count
// against missing parts of 0: "4" equals "4.0", "3.1.5" is later than "3.1".
int CompareRestWithZeros(const std::string& rest) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = rest.find(kPartSeparator, begin);
    const std::int32_t number = PartNumber(rest.substr(begin, end - begin));
    if (number != 0)
      return number > 0 ? 1 : -1;
    if (end == std::string::npos)
      return 0;
    begin = end + 1;
  }
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  if (a == b)
    return 0;
  const std::size_t dotA = a.find(kPartSeparator);
  const std::size_t dotB = b.find(kPartSeparator);
  const std::string headA = a.substr(0, dotA);
  const std::string headB = b.substr(0, dotB);
  if (headA != headB)
    return PartNumber(headA) > PartNumber(headB) ? 1 : -1;

  const bool moreA = dotA != std::string::npos;
  const bool moreB = dotB != std::string::npos;
  if (moreA && moreB)
    return CompareVersions(a.substr(dotA + 1), b.substr(dotB + 1));
  // Equal heads and equal texts were caught above, so exactly one side has more.
  return moreA ? CompareRestWithZeros(a.substr(dotA + 1))
               : -CompareRestWithZeros(b.substr(dotB + 1));
}

SetupResult CheckInstalledVersion(common::Platform& os, const SetupDefinition& definition) {
  const std::string& max = definition.TargetVersion_Max;
  const std::string& min = definition.TargetVersion_Min;
  if (max.empty() && min.empty())
    return Completed;
  if (max == kNoVersion || min == kNoVersion)
    return VersionIncompatible;

  const std::string installed =
      ReadRegistryString(os, common::RegRoot::kLocalMachine,
                         common::ProductUninstallKey(definition.ProductGUID), kDisplayVersionValue);
  if (installed.empty())
    return VersionIncompatible;
  if (!max.empty() && CompareVersions(installed, max) > 0)
    return LaterVersionInstalled;
  if (!min.empty() && CompareVersions(installed, min) < 0)
    return VersionIncompatible;
  return Completed;
}

}  // namespace ambrel

#include "ambrel/version_check.h"

#include <cstdint>
#include <limits>

#include "ambrel/product_lookup.h"
#include "platform/uninstall_key.h"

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

// The number of the part that starts at `begin`, and where the next part
// starts (npos after the last). A version that has run out of parts reads 0.
std::int32_t NextPart(const std::string& version, std::size_t& begin) {
  if (begin == std::string::npos)
    return 0;
  const std::size_t end = version.find(kPartSeparator, begin);
  const std::int32_t number = PartNumber(version.substr(begin, end - begin));
  begin = end == std::string::npos ? std::string::npos : end + 1;
  return number;
}

}  // namespace

// Part by part as numbers, missing parts as 0: "3.01" equals "3.1", "4"
// equals "4.0", "3.10" is later than "3.9". Comparing numbers only keeps this
// an order: no two versions are each earlier than the other.
int CompareVersions(const std::string& a, const std::string& b) {
  std::size_t partA = 0;
  std::size_t partB = 0;
  while (partA != std::string::npos || partB != std::string::npos) {
    const std::int32_t numberA = NextPart(a, partA);
    const std::int32_t numberB = NextPart(b, partB);
    if (numberA != numberB)
      return numberA > numberB ? 1 : -1;
  }
  return 0;
}

SetupResult CheckInstalledVersion(platform::Platform& os, const SetupDefinition& definition,
                                  run::RunLog& log) {
  const std::string& max = definition.TargetVersion_Max;
  const std::string& min = definition.TargetVersion_Min;
  if (max.empty() && min.empty()) {
    log.Write("TargetVersion_Min and TargetVersion_Max are empty: any version");
    return Completed;
  }
  if (max == kNoVersion || min == kNoVersion) {
    log.WriteCause("TargetVersion_Min or TargetVersion_Max is missing: no version fits");
    return VersionIncompatible;
  }

  const std::string installed = ReadRegistryString(
      os, platform::RegRoot::kLocalMachine, platform::ProductUninstallKey(definition.ProductGUID),
      kDisplayVersionValue);
  const auto verdict = [&](SetupResult result, const char* text) {
    const std::string statement = "DisplayVersion " + text::Quoted(installed) + " against Min " +
                                  text::Quoted(min) + " and Max " + text::Quoted(max) + ": " + text;
    if (result == Completed)
      log.Write(statement);
    else
      log.WriteCause(statement);
    return result;
  };
  if (installed.empty())
    return verdict(VersionIncompatible, "no installed version");
  if (!max.empty() && CompareVersions(installed, max) > 0)
    return verdict(LaterVersionInstalled, "later than Max");
  if (!min.empty() && CompareVersions(installed, min) < 0)
    return verdict(VersionIncompatible, "earlier than Min");
  return verdict(Completed, "within the range");
}

}  // namespace ambrel

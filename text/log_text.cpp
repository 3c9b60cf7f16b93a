#include "text/log_text.h"

#include <cstdio>

namespace text {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\r' || text[pos] == '\n') {
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
        ++pos;
      line += ' ';
    } else {
      line += text[pos];
    }
  }
  return line;
}

std::string FileTimeText(std::uint64_t fileTime) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  const std::uint64_t seconds = fileTime / kTicksPerSecond;
  const std::uint64_t fraction = fileTime % kTicksPerSecond;
  const std::uint64_t daySeconds = seconds % 86400;
  // Days counted from 0000-03-01, so that a leap day ends each year
  // (the civil calendar carried back, as Windows counts).
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400) + 584694;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%07llu UTC",
                static_cast<long long>(year), month, day, static_cast<unsigned>(daySeconds / 3600),
                static_cast<unsigned>(daySeconds / 60 % 60), static_cast<unsigned>(daySeconds % 60),
                static_cast<unsigned long long>(fraction));
  return text;
}

std::string SettingStatement(const std::string& key, const std::string& read,
                             const std::string& value, const std::string& defaultValue,
                             std::uint32_t bufferSize, std::optional<bool> present) {
  if (!defaultValue.empty() && read == defaultValue && present != true)
    return key + ": missing, the default " + Quoted(defaultValue) + " stands";
  const char* empty = ": empty";
  if (defaultValue.empty() && read.empty() && present != true)
    empty = present == false ? ": missing" : ": empty or missing";
  std::string statement = value.empty() ? key + empty : key + " = " + Quoted(value);
  if (bufferSize > 0 && read.size() >= bufferSize - 1)
    statement += " (cut at " + std::to_string(bufferSize - 1) + " bytes)";
  return statement;
}

}  // namespace text

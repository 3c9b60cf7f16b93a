// The rules every settings file of the programs shares: where keys lie,
// how often they are given, how long and in which characters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packcheck/findings.h"
#include "packcheck/ini_file.h"

namespace packcheck {

inline constexpr char kProductSection[] = "Product";

struct KnownKey {
  std::string name;
  std::size_t keptBytes;  // the longest value the program keeps
};

// A settings file under check.
struct CheckedIni {
  std::string fileName;  // as spelled on disk
  IniFile ini;
  // ANSI code pages of the systems the file is meant for, first the one
  // whose byte lengths count.
  std::vector<std::uint32_t> codePages;
};

struct IniRules {
  std::vector<KnownKey> keys;
  Severity missingSection = Severity::kError;
  std::string withoutSection;  // what a missing [Product] leads to
  // Lets the file's own rules report an unknown key in their own words;
  // true when they did.
  std::function<bool(const IniEntry&, Findings&)> reportUnknownKey;
  // Whether a known key lying elsewhere than in [Product] is an error.
  bool misplacedKnownKeyIsError = true;
};

void CheckIniStructure(const CheckedIni& file, const IniRules& rules, Findings& findings);

// A key as the program reads it: the value the profile call gives (quotes
// dropped, cut to what the program keeps), trimmed; nothing when the
// program takes the default.
struct ReadKey {
  const IniEntry* entry = nullptr;
  std::optional<std::string> value;
  int line = 0;  // the entry's line, else the section header's, else 0
};
ReadKey ReadProductKey(const CheckedIni& file, std::string_view key, std::size_t keptBytes);

// The text as the profile call cuts it to keptBytes of ANSI text.
std::string CutToKept(const CheckedIni& file, const std::string& text, std::size_t keptBytes);
// Its length in ANSI bytes on the first target system.
std::size_t AnsiBytes(const CheckedIni& file, const std::string& text);

// Blank, tab, line feed, vertical tab, form feed, carriage return.
std::string TrimBlanks(const std::string& text);

// The line of the [Product] header the programs read, or 0.
int ProductLine(const CheckedIni& file);

}  // namespace packcheck

/*
 * Tests single setting values and reports a wrong one through Findings, with the correction where
 * one can be worked out. CheckLocaleNumber tries its tests in a fixed order and stops at the first
 * that applies, so an item gets at most one finding and the later tests can count on plain digits.
 * The two advice helpers return the tail of a message, or an empty string when they have nothing
 * to suggest.
 */
#include "packcheck/rule_text.h"

#include "packcheck/host_description.h"
#include "packcheck/ini_rules.h"
#include "packcheck/locale_table.h"
#include "packcheck/near_names.h"

namespace packcheck {

// Signs, blanks and the empty text fail. The length is not limited, so a caller must bound it
// before converting the text to a number.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsBracedGuid(const std::string& text) {
  static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  // sizeof counts the closing NUL, hence the 1 taken off: 38 characters. The equal length also
  // lets the loop index both texts with i.
  if (text.size() != sizeof kShape - 1)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An x in the shape takes a hex digit of either case; braces and hyphens must match
    // themselves.
    if (kShape[i] == 'x') {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex)
        return false;
    } else if (c != kShape[i]) {
      return false;
    }
  }
  return true;
}

bool ReportNearTarnwickCode(const std::string& file, int line, const std::string& code,
                            const std::string& program, int exitCode, Findings& findings) {
  constexpr std::size_t kSlipDigits = 2;
  const std::size_t distance = NameDistance(code, kTarnwickProductCode);
  // Distance 0 is the right code and more than 2 is taken for another product; neither is reported
  // here. The message has words for one and two digits only, so a larger kSlipDigits needs new
  // wording.
  if (distance == 0 || distance > kSlipDigits)
    return false;
  findings.Add(file, line, Severity::kError,
               "ProductGUID " + code + " is " + (distance == 1 ? "one digit" : "two digits") +
                   " off Tarnwick's product code " + kTarnwickProductCode +
                   ": no uninstall entry has that name, so " + program +
                   " finds no installed Tarnwick (exit " + std::to_string(exitCode) + "); write " +
                   kTarnwickProductCode,
               Code::kProductNearTarnwick);
  return true;
}

namespace {

// "0409": the hexadecimal form (as locale names show it) of a known locale.
std::string HexadecimalAdvice(const std::string& item) {
  // Exactly four hex digits keep the value within 0xFFFF, so stoul cannot throw. "0409" gives
  // 1033, and advice follows only if FindLocale knows that number.
  if (item.size() != 4 || item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::string();
  const auto id = static_cast<std::uint32_t>(std::stoul(item, nullptr, 16));
  const KnownLocale* locale = FindLocale(id);
  if (!locale)
    return std::string();
  return "; " + item + " is the hexadecimal form of " + std::to_string(id) + " (" + locale->name +
         "): write " + std::to_string(id);
}

// "1033;1041": numbers joined by something other than the list's separator.
std::string SeparatorAdvice(const std::string& what, const std::string& item) {
  // The text before the first separator must be a number, or the item is not taken for a list at
  // all.
  const std::size_t other = item.find_first_of("; |/\t");
  if (other == std::string::npos || !IsDecimal(item.substr(0, other)))
    return std::string();
  const bool argument = what == "argument";
  std::string fixed;
  std::size_t begin = 0;
  // "1033; 1041" is cut into "1033", an empty piece and "1041", and becomes "1033,1041", or "1033
  // 1041" for an argument. The last piece sets begin to size + 1, which ends the loop.
  while (begin <= item.size()) {
    std::size_t end = item.find_first_of("; |/\t", begin);
    if (end == std::string::npos)
      end = item.size();
    const std::string number = item.substr(begin, end - begin);
    begin = end + 1;
    if (number.empty())
      continue;
    // One piece that is not a number withdraws the whole advice, as no correct list can be formed
    // from it.
    if (!IsDecimal(number))
      return std::string();
    fixed += (fixed.empty() ? "" : (argument ? " " : ",")) + number;
  }
  return argument ? "; give the numbers as arguments of their own, separated by blanks: " + fixed
                  : "; the items of the list are separated by commas: write " + fixed;
}

}  // namespace

void CheckLocaleNumber(const std::string& file, int line, const std::string& what,
                       const std::string& item, Findings& findings) {
  const std::string trimmed = TrimBlanks(item);
  // Must come before the other tests, which look at the trimmed text and would let " 1041" pass as
  // a good number.
  if (trimmed != item && IsDecimal(trimmed)) {
    findings.Add(file, line, Severity::kError,
                 what + " " + Quoted(item) +
                     " has a blank in it: it is compared as written with the system's "
                     "locale number, so it never matches; write " +
                     trimmed + " without blanks",
                 Code::kLocaleBlank);
    return;
  }
  // At most one of the two advices has text: the first needs hex digits throughout, the second a
  // separator.
  if (!IsDecimal(trimmed)) {
    findings.Add(file, line, Severity::kError,
                 what + " " + Quoted(item) +
                     " is not a decimal locale number such as 1041: it never matches" +
                     HexadecimalAdvice(trimmed) + SeparatorAdvice(what, trimmed),
                 Code::kLocaleNotNumber);
    return;
  }
  // "0409" is explained as hexadecimal 1033, while "01041", with five digits, gets the advice to
  // write 1041. A text of zeros such as "00" has no other digit to start from and becomes "0"; a
  // single "0" is not caught here.
  if (trimmed.size() > 1 && trimmed.front() == '0') {
    const std::size_t first = trimmed.find_first_not_of('0');
    const std::string hexadecimal = HexadecimalAdvice(trimmed);
    findings.Add(file, line, Severity::kError,
                 what + " " + Quoted(item) + " has a leading zero: it never matches" +
                     (!hexadecimal.empty()
                          ? hexadecimal
                          : "; write " + (first == std::string::npos ? std::string("0")
                                                                     : trimmed.substr(first))),
                 Code::kLocaleLeadingZero);
    return;
  }
  // Nine digits at most, 999999999, fit into 32 bits. A longer number is looked up as 0, so stoul
  // cannot overflow, and the message still shows the digits as written.
  const std::uint32_t id = trimmed.size() > 9 ? 0 : static_cast<std::uint32_t>(std::stoul(trimmed));
  // Tested ahead of the lookup, so 1034 gets its own advice whether or not the table lists it.
  if (id == 1034) {
    findings.Add(file, line, Severity::kWarning,
                 what +
                     " 1034 (Spanish, traditional sort) never matches: a system with it is "
                     "matched as 3082; write 3082",
                 Code::kLocale1034);
    return;
  }
  if (!FindLocale(id)) {
    findings.Add(
        file, line, Severity::kWarning,
        what + " " + trimmed + " is not a Windows locale id: no system has it, so it never matches",
        Code::kLocaleUnknown);
  }
}

}  // namespace packcheck

/*
 * Checks which system locales a setup definition accepts. Each case puts a list into the
 * definition and a locale number into a fake platform, then compares the verdict of
 * CheckSystemLocale with the expected one. The cases share no state, since the test body builds a
 * new platform and definition for each.
 */
#include "ambrel/locale_check.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_platform.h"

namespace ambrel {
namespace {

struct LocaleCase {
  const char* name;
  std::string list;
  std::uint32_t systemLcid;
  bool accepted;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckSystemLocaleTest : public testing::TestWithParam<LocaleCase> {};

// The number is compared as decimal text with whole items. For locale 1, the list "1041,1,2,1033"
// matches at its second item, not at the start of "1041"; " 1033" with its blank and "01041" with
// its zero match nothing.
TEST_P(CheckSystemLocaleTest, ComparesEachItemAsWrittenWithTheDecimalLocale) {
  const LocaleCase& c = GetParam();
  fake::FakePlatform os;
  os.locale.systemLcid = c.systemLcid;
  SetupDefinition definition;
  definition.LocaleID = c.list;
  EXPECT_EQ(CheckSystemLocale(os, definition), c.accepted);
}

// An empty list accepts the locale, but ",," does not. NO_LOCALE_ID refuses only as the whole list
// in that exact case; beside 1041 it is an ordinary item. System locale 1034 is looked up as 3082,
// so a list holding just "1034" refuses it. The case names become part of the test names and must
// stay unique, without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSystemLocaleTest,
    testing::Values(LocaleCase{"MissingKey", "NO_LOCALE_ID", 1041, false},
                    LocaleCase{"EmptyAcceptsAll", "", 1033, true},
                    LocaleCase{"SingleMatch", "1041", 1041, true},
                    LocaleCase{"SingleOther", "1041", 1033, false},
                    LocaleCase{"LastOfThree", "1041,1033,2052", 2052, true},
                    LocaleCase{"AmongShortItems", "1041,1,2,1033", 1033, true},
                    LocaleCase{"ShortItemIsNoPrefix", "1041,1,2,1033", 1, true},
                    LocaleCase{"BlankAfterComma", "1041, 1033", 1033, false},
                    LocaleCase{"LeadingZero", "01041", 1041, false},
                    LocaleCase{"Hexadecimal", "0x411", 1041, false},
                    LocaleCase{"SpanishTraditionalReadAsModern", "3082", 1034, true},
                    LocaleCase{"SpanishTraditionalNeverMatchesItself", "1034", 1034, false},
                    LocaleCase{"SpanishModernItself", "3082", 3082, true},
                    LocaleCase{"TrailingComma", "1041,", 1041, true},
                    LocaleCase{"LeadingComma", ",1041", 1041, true},
                    LocaleCase{"OnlyCommas", ",,", 1041, false},
                    LocaleCase{"LowerCaseSentinelIsAnItem", "no_locale_id", 1041, false},
                    LocaleCase{"SentinelAmongItems", "NO_LOCALE_ID,1041", 1041, true},
                    LocaleCase{"PrefixOfItemIsNoMatch", "10411", 1041, false}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ambrel

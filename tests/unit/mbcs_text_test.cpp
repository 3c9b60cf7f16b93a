// The text helpers must step over double-byte characters: in Shift_JIS the
// trail byte of "ソ" (83 5C) and "表" (95 5C) is a backslash, that of "ポ"
// (83 7C) a bar, and that of "ア" (83 41) an 'A'.
#include "text/mbcs_text.h"

#include <gtest/gtest.h>

namespace text {
namespace {

// Macros, so that they join the string literals beside them. The separate literal also ends the
// hex escape: in A_KATAKANA "A" the letter stays a character of its own, while "\x41A" would be
// read as one number.
#define SO "\x83\x5C"
#define HYO "\x95\x5C"
#define PO "\x83\x7C"
#define A_KATAKANA "\x83\x41"

enum class Page { kSingle, kSjis };

CodePage Make(Page page) {
  return page == Page::kSjis ? CodePage::ShiftJis() : CodePage::SingleByte();
}

const char* Name(Page page) {
  return page == Page::kSjis ? "Shift_JIS" : "single byte";
}

TEST(MbcsTrim, RemovesAllSixWhiteSpaceCharactersAtBothEndsOnly) {
  struct Case {
    Page page;
    std::string text, expected;
  } cases[] = {
      {Page::kSingle, " \t\n\v\f\rab c\r\f\v\n\t ", "ab c"},
      {Page::kSingle, " \t ", ""},
      {Page::kSingle, "", ""},
      {Page::kSjis, "  " SO " " HYO "  ", SO " " HYO},
      // A lone lead byte at the end is a character of its own and no blank.
      {Page::kSjis, " x\x83", "x\x83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "]");
    EXPECT_EQ(mbcs::Trim(Make(c.page), c.text), c.expected);
  }
}

// Offsets count bytes, not characters. SO and a backslash are the bytes 83 5C 5C: the match is at
// 2 under Shift_JIS and at 1 under a single-byte page. The result counts from the start of the
// text even when the search begins later: in ab<T>cd<T> a search from 3 passes the match at 2 and
// gives 7.
TEST(MbcsFind, MatchesOnlyOnCharacterBoundaries) {
  struct Case {
    Page page;
    std::string text, needle;
    std::size_t from, expected;
  } cases[] = {
      {Page::kSjis, SO "\\", "\\", 0, 2},         {Page::kSingle, SO "\\", "\\", 0, 1},
      {Page::kSjis, PO "|", "|", 0, 2},           {Page::kSjis, A_KATAKANA "A", "A", 0, 2},
      {Page::kSingle, A_KATAKANA "A", "A", 0, 1}, {Page::kSjis, "ab<T>cd<T>", "<T>", 3, 7},
      {Page::kSjis, "<t>", "<T>", 0, mbcs::npos}, {Page::kSjis, SO, "\\", 0, mbcs::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "] " << c.needle);
    EXPECT_EQ(mbcs::Find(Make(c.page), c.text, c.needle, c.from), c.expected);
  }
}

// Matches do not overlap: in aaa the pair at 0 becomes b and the last a stays, which gives ba. In
// the last case the bytes 83 5C 5C hold two backslashes for a single-byte page, so both are
// replaced.
TEST(MbcsReplaceAll, ReplacesLeftToRightWithoutRescanningInsertedText) {
  struct Case {
    Page page;
    std::string text, needle, replacement, expected;
  } cases[] = {
      {Page::kSingle, "<D>\\x <D>", "<D>", "C:\\h", "C:\\h\\x C:\\h"},
      {Page::kSingle, "<D>", "<D>", "<D><D>", "<D><D>"},
      // The replacement and the text behind it form a new match: not taken.
      {Page::kSingle, "<<D>D>", "<D>", "<", "<<D>"},
      {Page::kSingle, "aaa", "aa", "b", "ba"},
      {Page::kSingle, "<d>", "<D>", "x", "<d>"},
      {Page::kSingle, "<D>", "<D>", "", ""},
      {Page::kSjis, SO "\\" SO, "\\", "/", SO "/" SO},
      {Page::kSingle, SO "\\", "\\", "/", "\x83//"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "]");
    EXPECT_EQ(mbcs::ReplaceAll(Make(c.page), c.text, c.needle, c.replacement), c.expected);
  }
}

// The bar goes to neither part, and blanks beside it are kept. PO is 83 7C, so a single-byte page
// splits inside it and leaves 83 as the first part. Without a bar the whole text is the first
// part.
TEST(MbcsSplitAtFirst, SplitsAtTheFirstRealBarAndKeepsTheRest) {
  struct Case {
    Page page;
    std::string text, first, second;
  } cases[] = {
      {Page::kSingle, "setup.exe|/s /v", "setup.exe", "/s /v"},
      {Page::kSingle, "setup.exe | /s", "setup.exe ", " /s"},
      {Page::kSingle, "a|b|c", "a", "b|c"},
      {Page::kSingle, "no bar", "no bar", ""},
      {Page::kSingle, "|", "", ""},
      {Page::kSjis, PO ".exe|x", PO ".exe", "x"},
      {Page::kSingle, PO ".exe|x", "\x83", ".exe|x"},
      {Page::kSjis, PO, PO, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "]");
    const auto [first, second] = mbcs::SplitAtFirst(Make(c.page), c.text, '|');
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST(MbcsFindLastOf, IgnoresTrailBytesThatLookLikeSeparators) {
  struct Case {
    Page page;
    std::string text;
    std::size_t expected;
  } cases[] = {
      {Page::kSjis, "C:\\a\\" HYO, 4},   {Page::kSingle, "C:\\a\\" HYO, 6},
      {Page::kSjis, HYO SO, mbcs::npos}, {Page::kSjis, "a/b\\c", 3},
      {Page::kSjis, "", mbcs::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "]");
    EXPECT_EQ(mbcs::FindLastOf(Make(c.page), c.text, "\\/"), c.expected);
  }
}

TEST(MbcsEndsWithOneOf, CountsOnlyARealLastCharacter) {
  struct Case {
    Page page;
    std::string text;
    bool expected;
  } cases[] = {
      {Page::kSjis, "C:\\" HYO, false},     {Page::kSingle, "C:\\" HYO, true},
      {Page::kSjis, "C:\\" HYO "\\", true}, {Page::kSjis, "C:\\a/", true},
      {Page::kSjis, "C:\\a", false},        {Page::kSjis, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.page) << " [" << c.text << "]");
    EXPECT_EQ(mbcs::EndsWithOneOf(Make(c.page), c.text, "\\/"), c.expected);
  }
}

}  // namespace
}  // namespace text

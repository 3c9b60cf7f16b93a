// The profile line rules the model's profile call and the package checker
// share.
#include "platform/profile_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Each line as "number kind name=value", "-" for no value.
std::vector<std::string> Scanned(std::string_view text,
                                 const text::CodePage& cp = text::CodePage::SingleByte()) {
  std::vector<std::string> out;
  for (const ProfileLine& line : ScanProfileLines(text, cp)) {
    out.push_back(std::to_string(line.number) +
                  (line.kind == ProfileLine::Kind::kHeader ? " header " : " entry ") +
                  std::string(line.name) + "=" +
                  (line.value ? std::string(*line.value) : std::string("-")));
  }
  return out;
}

TEST(ProfileLines, LinesEndAtLfCrLfOrACrAlone) {
  EXPECT_EQ((std::vector<std::string>{"1 entry a=1", "2 entry b=2", "3 entry c=3", "4 entry d=4"}),
            Scanned("a=1\r\nb=2\nc=3\rd=4"));
}

// With Shift_JIS the LF after the lone "\x90" belongs to the character, so "c=3" stays in the
// value of b and there is no third line. In a single-byte code page the same bytes give three
// lines.
TEST(ProfileLines, InADoubleByteCodePageALeadByteTakesTheLineEndAsItsSecondByte) {
  // "\x90\xDD" is one character; "\x90" before the LF is a lead byte.
  EXPECT_EQ((std::vector<std::string>{"1 entry a=\x90\xDD", "2 entry b=\x90\nc=3"}),
            Scanned("a=\x90\xDD\nb=\x90\nc=3", text::CodePage::ShiftJis()));
  EXPECT_EQ((std::vector<std::string>{"1 entry a=\x90\xDD", "2 entry b=\x90", "3 entry c=3"}),
            Scanned("a=\x90\xDD\nb=\x90\nc=3"));
}

// Skipped lines still count, so the entry is number 3. "\x1a" passes as a blank, and a semicolon
// starts a comment only as the first non-blank character.
TEST(ProfileLines, CommentsAndBlankLinesGiveNothingButCount) {
  EXPECT_EQ((std::vector<std::string>{"3 entry k=v ;not a comment"}),
            Scanned("; comment\r\n \t\x1a\r\n  k = v ;not a comment \r\n   ;indented comment"));
}

// Blanks inside the brackets stay in the name and the tail is dropped. Without a closing bracket
// the line is an ordinary entry: "[x=1" has the name "[x".
TEST(ProfileLines, AHeaderRunsToTheLastBracketAndNeedsOne) {
  EXPECT_EQ((std::vector<std::string>{"1 header  Pro]duct =-", "2 entry [Open=-", "3 entry [x=1"}),
            Scanned("[ Pro]duct ] tail\n[Open\n[x=1"));
}

// Blanks around the first equals sign go, later signs belong to the value, and an empty name is
// kept.
TEST(ProfileLines, AKeyRunsToTheFirstEquals) {
  EXPECT_EQ((std::vector<std::string>{"1 entry Key=a=b", "2 entry Bare line=-", "3 entry =v"}),
            Scanned("Key = a=b\nBare line\n=v"));
}

// Only a matching pair is taken off, and blanks inside it survive.
TEST(ProfileLines, TheValueCopiedOutLosesOnePairOfQuotesAndEndsAtANul) {
  EXPECT_EQ(" q ", ProfileValue("\" q \""));
  EXPECT_EQ(" s ", ProfileValue("' s '"));
  EXPECT_EQ("\"open", ProfileValue("\"open"));
  EXPECT_EQ("\"mixed'", ProfileValue("\"mixed'"));
  EXPECT_EQ("ab", ProfileValue(std::string_view("ab\0cd", 5)));
}

// The byte held back is for the terminator. Size 0 must give 0, not wrap round to a huge count.
TEST(ProfileLines, ABufferKeepsOneByteLessThanItsSize) {
  EXPECT_EQ(254u, ProfileBytesKept(255));
  EXPECT_EQ(0u, ProfileBytesKept(1));
  EXPECT_EQ(0u, ProfileBytesKept(0));
}

}  // namespace
}  // namespace platform

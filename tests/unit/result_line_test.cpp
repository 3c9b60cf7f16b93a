#include "run/result_line.h"

#include <gtest/gtest.h>

namespace run {
namespace {

TEST(ResultLine, EscapesTheCauseSoThatItEndsAtItsOwnQuotationMark) {
  struct Case {
    const char* name;
    std::string cause;
    std::string written;
  } cases[] = {
      {"plain", "ExcecuteFile02 ended with exit code 1", "ExcecuteFile02 ended with exit code 1"},
      {"quotes and backslashes", "InstallFeature \"Fu\"ll\" in C:\\x",
       "InstallFeature \\\"Fu\\\"ll\\\" in C:\\\\x"},
      {"a forged line", "Fu\"ll\"\r\nResult: exit=0 name=Completed restart=no cause=\"\"",
       "Fu\\\"ll\\\"\\x0D\\x0AResult: exit=0 name=Completed restart=no cause=\\\"\\\""},
      {"every control character", std::string("a\tb\x01\x1f\x7f", 6), "a\\x09b\\x01\\x1F\\x7F"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult result{5, "FeatureMismatch", false, c.cause, std::nullopt};
    EXPECT_EQ(ResultLine(text::CodePage::SingleByte(), result),
              "Result: exit=5 name=FeatureMismatch restart=no cause=\"" + c.written + "\"");
  }
}

// The trail byte 0x5C of a Shift_JIS character is no backslash; a lead byte
// before a line end or a quotation mark is no character with it.
TEST(ResultLine, GoesByTheCharactersOfTheCodePage) {
  const text::CodePage sjis = text::CodePage::ShiftJis();
  EXPECT_EQ(EscapedCause(sjis, "\x95\x5C\\"), "\x95\x5C\\\\");
  EXPECT_EQ(EscapedCause(sjis, "\x95\n"), "\\x95\\x0A");
  EXPECT_EQ(EscapedCause(sjis, "\x95\""), "\\x95\\\"");
  EXPECT_EQ(EscapedCause(sjis, "a\x95"), "a\\x95");
  EXPECT_EQ(EscapedCause(text::CodePage::SingleByte(), "\x95\x5C"), "\x95\\\\");
}

TEST(ResultLine, NamesTheChangesOfAWhatIfRunBeforeTheCause) {
  RunResult result{0, "Installed", true, "", 3u};
  EXPECT_EQ(ResultLine(text::CodePage::SingleByte(), result),
            "Result: exit=0 name=Installed restart=yes changes=3 cause=\"\"");
}

}  // namespace
}  // namespace run

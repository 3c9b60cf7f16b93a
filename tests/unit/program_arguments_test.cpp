/*
 * Checks how a command line becomes a list of arguments. SplitCommandLine is given the text and a
 * code page directly, while ProgramArguments takes both from a fake platform's startup and locale
 * state. The code page matters twice: it decides which 0x5C bytes are backslashes, and which
 * characters have to be replaced by a star.
 */
#include "run/program_arguments.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_platform.h"

namespace run {
namespace {

// The program name has its own rule: a backslash before a quotation mark escapes nothing there,
// and both stay. In later arguments backslashes before a mark pair up: two give one and the mark
// opens or closes quoting, three give one and a literal mark. An empty line still gives one
// argument, an empty one.
TEST(SplitCommandLine, SplitsAsTheCommandLineToArgvRulesDo) {
  struct Case {
    const char* name;
    bool shiftJis;
    std::string line;
    // In the 0x5C rows the same bytes split differently. As a trail byte it leaves the mark free
    // to close the quotes, so b stands apart; as a backslash it escapes the mark, and the quotes
    // stay open to the end.
    std::vector<std::string> args;
  } cases[] = {
      {"program only", false, "A.exe", {"A.exe"}},
      {"empty", false, "", {""}},
      {"quoted program with blanks",
       false,
       "\"C:\\My Apps\\A.exe\" /q",
       {"C:\\My Apps\\A.exe", "/q"}},
      {"program keeps its backslashes", false, "C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
      {"blanks and tabs apart", false, "A.exe  x\t y ", {"A.exe", "x", "y"}},
      {"quoted blank",
       false,
       "A.exe \"/log=C:\\My Logs\\r.log\"",
       {"A.exe", "/log=C:\\My Logs\\r.log"}},
      {"quotation mark inside", false, "A.exe a\"b c\"d", {"A.exe", "ab cd"}},
      {"escaped quotation mark", false, "A.exe a\\\"b", {"A.exe", "a\"b"}},
      {"even backslashes before a mark", false, "A.exe \"a\\\\\" b", {"A.exe", "a\\", "b"}},
      {"odd backslashes before a mark", false, "A.exe a\\\\\\\"b", {"A.exe", "a\\\"b"}},
      {"backslashes alone stay", false, "A.exe C:\\x\\\\y\\", {"A.exe", "C:\\x\\\\y\\"}},
      {"empty quoted argument", false, "A.exe \"\" x", {"A.exe", "", "x"}},
      {"three marks give one", false, "A.exe \"\"\"x\"", {"A.exe", "\"x"}},
      // 表 is 0x95 0x5C: its trail byte is no backslash before the mark.
      {"trail byte 0x5C", true, "A.exe \"\x95\x5C\" b", {"A.exe", "\x95\x5C", "b"}},
      {"0x5C single-byte", false, "A.exe \"\x95\x5C\" b", {"A.exe", "\x95\" b"}},
      {"stand-ins stay in their argument",
       false,
       "A.exe /log=C:\\*log\\r.log ****",
       {"A.exe", "/log=C:\\*log\\r.log", "****"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(
                  c.shiftJis ? text::CodePage::ShiftJis() : text::CodePage::SingleByte(), c.line),
              c.args);
  }
}

TEST(ProgramArguments, ACharacterTheCodePageCannotHoldStandsAsAStar) {
  struct Case {
    const char* name;
    bool shiftJis;
    // One star stands for one character, not one byte: the four full-width digits take 12 bytes
    // here and give "****". No look-alike is put in, so A-macron does not turn into a plain A.
    std::string wide;  // UTF-8
    std::vector<std::string> args;
  } cases[] = {
      {"A-macron",
       false,
       "A.exe /log=C:\\lk\\\xC4\x80log\\run.log",
       {"A.exe", "/log=C:\\lk\\*log\\run.log"}},
      {"full-width digits",
       false,
       "A.exe \xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x93\xEF\xBC\x93",
       {"A.exe", "****"}},
      {"held by the code page", false, "A.exe caf\xC3\xA9", {"A.exe", "caf\xE9"}},
      {"a-umlaut on Shift_JIS",
       true,
       "A.exe /log=C:\\out\\T\xC3\xA4rn-1.log",
       {"A.exe", "/log=C:\\out\\T*rn-1.log"}},
      {"yen sign on Shift_JIS", true, "A.exe x\xC2\xA5y", {"A.exe", "x*y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform os;
    // Set before the call, since the same character may be held by one code page and not by the
    // other.
    os.locale.codePage = c.shiftJis ? text::CodePage::ShiftJis() : text::CodePage::SingleByte();
    os.startup.wideCommandLine = c.wide;
    EXPECT_EQ(ProgramArguments(os), c.args);
  }
}

TEST(ProgramArguments, WithoutCharactersBeyondTheCodePageTheyAreTheAnsiOnes) {
  fake::FakePlatform os;
  // Only the ANSI line is set here, and the arguments have to come out of it with the quoted
  // blanks kept.
  os.startup.commandLine = "\"C:\\pkg\\Ambrel.exe\" /q \"/log=C:\\my logs\\x.log\"";
  EXPECT_EQ(ProgramArguments(os),
            (std::vector<std::string>{"C:\\pkg\\Ambrel.exe", "/q", "/log=C:\\my logs\\x.log"}));
}

}  // namespace
}  // namespace run

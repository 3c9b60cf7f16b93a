// GetPrivateProfileStringA as the settings readers rely on it.
#include <string>

#include "platform/win_constants.h"

#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

// Two sections of the same name, keys in other case, blanks, quotes.
const char kIni[] =
    "[Other]\r\n"
    "Key=wrong section\r\n"
    "  [product]  \r\n"
    "KEY =  first  \r\n"
    "key=second\r\n"
    "\tTabbed\t=\tt v\t\r\n"
    "Quoted=\" q \"\r\n"
    "Single=' s '\r\n"
    "HalfQuoted=\"open\r\n"
    "Inner=a \"b\" c\r\n"
    "Empty=\r\n"
    ";Commented=x\r\n"
    "Bare\r\n"
    "Unix=lf only\n"
    "Last=no line end at all\r\n"
    "Equals=a=b\r\n"
    "Semicolon=v ;not a comment\r\n"
    "[PRODUCT]\r\n"
    "Key=second section\r\n"
    "Later=second section only\r\n";

struct ProfileCase {
  const char* name;
  const char* section;
  const char* key;
  const char* defaultValue;
  std::uint32_t bufferSize;
  const char* expected;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.name;
}

class ProfileRead : public ContractWithParam<ProfileCase> {};

TEST_P(ProfileRead, GivesTheValueWindowsGives) {
  const ProfileCase& c = GetParam();
  world().MakeFile(Path("a.ini"), kIni);
  EXPECT_EQ(
      os().GetPrivateProfileStringA(c.section, c.key, c.defaultValue, c.bufferSize, Path("a.ini")),
      c.expected);
  EXPECT_EQ(os().GetPrivateProfileStringNoBestFit(c.section, c.key, c.defaultValue, c.bufferSize,
                                                  Path("a.ini"))
                .value_or("(failed)"),
            c.expected);
}

// A UTF-16 file: the read without best fit refuses a value the code page
// cannot hold, where the ANSI read hands back a look-alike, and reads the
// rest as the ANSI read does.
TEST_F(Contract, ProfileReadWithoutBestFitRefusesALookAlike) {
  const std::u16string text =
      u"[Product]\r\nOdd=C:\\Tarnwick\u0100\uD55C|\r\nLatin=caf\u00e9\r\nAscii= v \r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  world().MakeFile(Path("u.ini"), bytes);
  const auto exact = [this](const char* key) {
    return os().GetPrivateProfileStringNoBestFit("Product", key, "dflt", 256, Path("u.ini"));
  };
  EXPECT_EQ(exact("Odd").error(), win::kErrorNoUnicodeTranslation);
  EXPECT_EQ(exact("Ascii").value_or("(failed)"), "v");
  EXPECT_EQ(exact("Missing").value_or("(failed)"), "dflt");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Ascii", "dflt", 256, Path("u.ini")), "v");
  // e-acute is a character of code page 1252, not of 932.
  if (JapaneseCodePage())
    EXPECT_EQ(exact("Latin").error(), win::kErrorNoUnicodeTranslation);
  else
    EXPECT_EQ(exact("Latin").value_or("(failed)"), "caf\xE9");
}

// Where the command line holds only characters of the code page, the
// command line read without best fit and in UTF-8 is the ANSI one.
TEST_F(Contract, CommandLineWithoutBestFitIsTheAnsiOneWhereItHoldsNothingElse) {
  const std::string ansi = os().GetCommandLineA();
  for (const char c : ansi) {
    if (static_cast<unsigned char>(c) >= 0x80)
      GTEST_SKIP() << "the test program's command line is not ASCII";
  }
  EXPECT_EQ(os().GetCommandLineNoBestFit(), ansi);
  EXPECT_EQ(os().GetCommandLineUtf8(), ansi);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    testing::Values(
        ProfileCase{"NamesIgnoreCaseFirstMatchWins", "Product", "key", "d", 256, "first"},
        ProfileCase{"TabsAreTrimmed", "PRODUCT", "tabbed", "d", 256, "t v"},
        ProfileCase{"DoubleQuotesGo", "Product", "Quoted", "d", 256, " q "},
        ProfileCase{"SingleQuotesGo", "Product", "Single", "d", 256, " s "},
        ProfileCase{"AnUnpairedQuoteStays", "Product", "HalfQuoted", "d", 256, "\"open"},
        ProfileCase{"InnerQuotesStay", "Product", "Inner", "d", 256, "a \"b\" c"},
        ProfileCase{"EmptyValueIsNotTheDefault", "Product", "Empty", "d", 256, ""},
        ProfileCase{"CommentIsNoKey", "Product", "Commented", "d", 256, "d"},
        ProfileCase{"KeyWithoutEqualsIsMissing", "Product", "Bare", "d", 256, "d"},
        ProfileCase{"LineFeedAloneEndsALine", "Product", "Unix", "d", 256, "lf only"},
        // Only the first section of a name is read.
        ProfileCase{"LaterSectionOfTheSameNameIsNotRead", "Product", "Later", "d", 256, "d"},
        ProfileCase{"ValueRunsToTheLineEnd", "Product", "Equals", "d", 256, "a=b"},
        ProfileCase{"SemicolonInsideAValueStays", "Product", "Semicolon", "d", 256,
                    "v ;not a comment"},
        ProfileCase{"MissingKeyGivesDefault", "Product", "Missing", "dflt", 256, "dflt"},
        ProfileCase{"DefaultLosesTrailingBlanks", "Product", "Missing", " d  ", 256, " d"},
        ProfileCase{"MissingSectionGivesDefault", "None", "Key", "dflt", 256, "dflt"},
        ProfileCase{"ValueCutToBufferLessOne", "Product", "Key", "d", 4, "fir"},
        ProfileCase{"BufferOfOneGivesNothing", "Product", "Key", "d", 1, ""},
        ProfileCase{"DefaultCutToBufferLessOne", "Product", "Missing", "default", 4, "def"}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// The profile calls take no path of MAX_PATH characters: the file gives
// the default, as if it were missing. (Wine reads the path into a buffer of
// MAX_PATH characters; the longer one is read first, before that buffer can
// hold another.)
TEST_F(Contract, ProfilePathOfMaxPathCharactersGivesTheDefault) {
  const std::size_t room = 259 - Path("").size() - std::string("\\a.ini").size();
  const std::string fits = Path(std::string(room, 'f')) + "\\a.ini";
  const std::string over = Path(std::string(room + 1, 'o')) + "\\a.ini";
  ASSERT_EQ(fits.size(), 259u);
  world().MakeFolder(Path(std::string(room, 'f')));
  world().MakeFolder(Path(std::string(room + 1, 'o')));
  world().MakeFile(fits, "[Product]\r\nKey=fits\r\n");
  world().MakeFile(over, "[Product]\r\nKey=over\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, over), "d");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, fits), "fits");
}

TEST_F(Contract, ProfileSectionNameIsTrimmedInsideItsBrackets) {
  world().MakeFile(Path("s.ini"), "[ Product\t]\r\nKey=v\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("product", "Key", "d", 256, Path("s.ini")), "v");
}

TEST_F(Contract, ProfileLinesMayEndInACarriageReturnAlone) {
  world().MakeFile(Path("cr.ini"), "[Product]\rFirst=1\rSecond=2\r");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "First", "d", 256, Path("cr.ini")), "1");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Second", "d", 256, Path("cr.ini")), "2");
}

// A header ends at the line's last ']'; a line that opens one but never
// closes it is no header.
TEST_F(Contract, ProfileHeaderEndsAtTheLastBracketAndNeedsOne) {
  world().MakeFile(Path("h.ini"), "[Pro]duct]\r\nKey=v\r\n[Product\r\nOther=w\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Pro]duct", "Key", "d", 256, Path("h.ini")), "v");
  EXPECT_EQ(os().GetPrivateProfileStringA("Pro", "Key", "d", 256, Path("h.ini")), "d");
  EXPECT_EQ(os().GetPrivateProfileStringA("Pro]duct", "Other", "d", 256, Path("h.ini")), "w");
}

// A value loses the C white space and Ctrl-Z at its ends, and ends at a
// NUL: the checker's reader and the model read alike.
TEST_F(Contract, ProfileWhiteSpaceAroundAValue) {
  world().MakeFile(Path("w.ini"), std::string("[Product]\r\nVt=\vv\v\r\nFf=\fv\f\r\n"
                                              "Sub=\x1av\x1a\r\nNul=a\0b\r\nAfter=c\r\n",
                                              54));
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Vt", "d", 256, Path("w.ini")), "v");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Ff", "d", 256, Path("w.ini")), "v");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Sub", "d", 256, Path("w.ini")), "v");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Nul", "d", 256, Path("w.ini")), "a");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "After", "d", 256, Path("w.ini")), "c");
}

TEST_F(Contract, ProfileOfAMissingFileGivesTheDefault) {
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "dflt", 256, Path("none.ini")), "dflt");
}

TEST_F(Contract, ProfileValueCutInsideADoubleByteCharacterKeepsWholeCharacters) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  // "あいう" in Shift_JIS; the fourth byte is the trail of "い".
  world().MakeFile(Path("j.ini"), "[Product]\r\nKey=\x82\xA0\x82\xA2\x82\xA4\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 7, Path("j.ini")),
            "\x82\xA0\x82\xA2\x82\xA4");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 4, Path("j.ini")), "\x82\xA0");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 5, Path("j.ini")),
            "\x82\xA0\x82\xA2");
}

TEST_F(Contract, ProfileTrailByteOfBackslashIsPartOfTheValue) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  // "表" ends in 0x5C, the byte of a backslash.
  world().MakeFile(Path("j.ini"), "[Product]\r\nKey=\x95\x5C\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("j.ini")), "\x95\x5C");
}

TEST_F(Contract, ProfileWithUtf8ByteOrderMarkReadsTheFirstSection) {
  world().MakeFile(Path("bom.ini"), "\xEF\xBB\xBF[Product]\r\nKey=v\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("bom.ini")), "v");
}

TEST_F(Contract, ProfileInUtf16WithByteOrderMarkIsRead) {
  const std::string text = "[Product]\r\nKey=v\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  world().MakeFile(Path("wide.ini"), utf16);
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("wide.ini")), "v");
}

// Under code page 932 the file is read in Unicode first: a lead byte takes
// the byte after it, a line end too, as its second byte. A UTF-8 file
// without a mark whose comment ends in such a byte ("; 設定" in UTF-8)
// loses the next line; with CR LF only the CR goes.
TEST_F(Contract, ProfileLineEndAfterALeadByteIsItsSecondByte) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  world().MakeFile(Path("lf.ini"), "; \xE8\xA8\xAD\xE5\xAE\x9A\n[Product]\nKey=v\n");
  world().MakeFile(Path("crlf.ini"), "; \xE8\xA8\xAD\xE5\xAE\x9A\r\n[Product]\r\nKey=v\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("lf.ini")), "d");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("crlf.ini")), "v");
}

// A pair 932 leaves undefined reads as U+30FB and comes back as its bytes.
TEST_F(Contract, ProfileUndefinedPairComesBackAsTheMiddleDot) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  world().MakeFile(Path("u.ini"), "[Product]\r\nKey=a\x85\x40z\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("u.ini")), "a\x81\x45z");
}

// Files with a byte-order mark are read in Unicode: the value comes in the
// ANSI code page.
TEST_F(Contract, ProfileInUnicodeGivesTheValueInTheCodePage) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  world().MakeFile(Path("u8.ini"), "\xEF\xBB\xBF[Product]\r\nKey=\xE8\xA8\xAD\xE5\xAE\x9A\r\n");
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("u8.ini")),
            "\x90\xDD\x92\xE8");
  const std::u16string text = u"[Product]\r\nKey=\u8A2D\u5B9A\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  world().MakeFile(Path("u16.ini"), utf16);
  EXPECT_EQ(os().GetPrivateProfileStringA("Product", "Key", "d", 256, Path("u16.ini")),
            "\x90\xDD\x92\xE8");
}

}  // namespace
}  // namespace contract

// The program's string table, in exactly the language asked for, and the
// language the interface runs in.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

// Checks what LoadStringA gives for a string number and a language number: the text in exactly
// that language, or else an error code. The last test joins the two halves, feeding the result of
// GetThreadUILanguage back into LoadStringA.
constexpr std::uint16_t kEnglish = 1033, kJapanese = 1041, kGerman = 1031;

TEST_F(Contract, AStringComesInTheLanguageAskedFor) {
  const platform::ModuleHandle module = os().GetModuleHandleA();
  EXPECT_EQ(os().LoadStringA(module, 7001, kEnglish).value_or("error"), "Contract text");
  EXPECT_EQ(os().LoadStringA(module, 7002, kEnglish).value_or("error"), "English only");
  const platform::ErrorOr<std::string> japanese = os().LoadStringA(module, 7001, kJapanese);
  ASSERT_TRUE(japanese) << japanese.error();
  // The load must succeed on any system, but the bytes are compared only where the ANSI code page
  // can express them.
  if (JapaneseCodePage()) {
    EXPECT_EQ(*japanese, "\x95\x5C\x82\xCC\x95\xB6");
  }
}

// No other language stands in for the one asked for.
TEST_F(Contract, AStringMissingInTheLanguageAskedForIsNotThere) {
  const platform::ModuleHandle module = os().GetModuleHandleA();
  EXPECT_EQ(os().LoadStringA(module, 7002, kJapanese).error(), win::kErrorResourceNameNotFound);
  EXPECT_EQ(os().LoadStringA(module, 7003, kEnglish).error(), win::kErrorResourceNameNotFound);
  EXPECT_EQ(os().LoadStringA(module, 9000, kEnglish).error(), win::kErrorResourceNameNotFound);
  // String tables are stored in blocks of 16, block = id / 16 + 1, so 7001 to 7003 share block
  // 438. Japanese has that block without a 7002, a missing name; German lacks the block, a missing
  // language.
  EXPECT_EQ(os().LoadStringA(module, 7001, kGerman).error(), win::kErrorResourceLangNotFound);
}

TEST_F(Contract, TheInterfaceSpeaksTheLanguageOfTheCodePage) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  EXPECT_EQ(os().GetThreadUILanguage(), kJapanese);
  EXPECT_TRUE(os().LoadStringA(os().GetModuleHandleA(), 7001, os().GetThreadUILanguage()));
}

}  // namespace
}  // namespace contract

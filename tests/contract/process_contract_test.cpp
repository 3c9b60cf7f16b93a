// Start-up calls: the module's path at the buffer size, the console title,
// the all-users data folder.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

TEST_F(Contract, ModuleFileNameThatFillsTheBufferIsRefused) {
  const platform::ErrorOr<std::string> full = os().GetModuleFileNameA(win::kMaxPath);
  ASSERT_TRUE(full) << full.error();
  ASSERT_FALSE(full->empty());
  const auto size = static_cast<std::uint32_t>(full->size());
  EXPECT_EQ(os().GetModuleFileNameA(size + 1).value_or("error"), *full);
  EXPECT_EQ(os().GetModuleFileNameA(size).error(), win::kErrorInsufficientBuffer);
  EXPECT_EQ(os().GetModuleFileNameA(size / 2).error(), win::kErrorInsufficientBuffer);
}

// The title is read as at most bufferSize - 1 characters, which then take
// as many bytes as fit the buffer: a NUL fits behind single-byte text, while
// double-byte text can fill the buffer to its end.
TEST_F(Contract, ConsoleTitleLongerThanTheBufferIsCut) {
  if (!world().AttachConsole(std::string(1024, 't')))
    GTEST_SKIP() << "no console can be had here";
  EXPECT_EQ(os().GetConsoleTitleA(1024).value_or("error"), std::string(1023, 't'));
  EXPECT_EQ(os().GetConsoleTitleA(1025).value_or("error"), std::string(1024, 't'));
  EXPECT_EQ(os().GetConsoleTitleA(7).value_or("error"), "tttttt");
}

TEST_F(Contract, DoubleByteConsoleTitleFillsTheWholeBuffer) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  std::string title;
  for (int i = 0; i < 600; ++i)
    title += "\x82\xA0";  // "あ"
  if (!world().AttachConsole(title.substr(0, 1024)))
    GTEST_SKIP() << "no console can be had here";
  EXPECT_EQ(os().GetConsoleTitleA(1024).value_or("error"), title.substr(0, 1024));
  EXPECT_EQ(os().GetConsoleTitleA(7).value_or("error"), title.substr(0, 6));
  world().AttachConsole(title);
  EXPECT_EQ(os().GetConsoleTitleA(1024).value_or("error"), title.substr(0, 1024));
}

TEST_F(Contract, EmptyConsoleTitleIsEmptyText) {
  if (!world().AttachConsole(""))
    GTEST_SKIP() << "no console can be had here";
  EXPECT_EQ(os().GetConsoleTitleA(1024).value_or("error"), "");
}

TEST_F(Contract, NoConsoleNoTitle) {
  world().DetachConsole();
  EXPECT_FALSE(os().GetConsoleTitleA(1024));
  EXPECT_FALSE(os().SetConsoleTitleA("x"));
}

TEST_F(Contract, CommonAppDataIsAnExistingFolderWithoutTrailingBackslash) {
  const platform::ErrorOr<std::string> folder =
      os().SHGetSpecialFolderPathA(win::kCsidlCommonAppdata, false);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, "C:\\ProgramData");
  EXPECT_FALSE(os().PathIsRelativeA(*folder));
  const platform::ErrorOr<std::uint32_t> attributes = os().GetFileAttributesA(*folder);
  ASSERT_TRUE(attributes);
  EXPECT_NE(*attributes & win::kFileAttributeDirectory, 0u);
}

}  // namespace
}  // namespace contract

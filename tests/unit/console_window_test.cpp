/*
 * Checks that a program can find its own console window by giving it a passing title, made of the
 * tick count, a slash and the process id, and then searching for that title. The fixture fills a
 * fake platform with known values. Each test runs the lookup once, then reads the recorded call
 * arguments and the journal, which lists operations in call order.
 */
#include "run/console_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/fake_platform.h"

namespace run {
namespace {

class FindOwnConsoleWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    os.console.title = "Command Prompt - setup";
    os.console.tickCount = 123456;
    os.console.processId = 4242;
  }
  // An operation that is not in the journal gives the journal's size, which is larger than the
  // index of any call that was made.
  std::size_t JournalIndex(const std::string& operation) const {
    return std::find(os.journal.begin(), os.journal.end(), operation) - os.journal.begin();
  }
  fake::FakePlatform os;
};

TEST_F(FindOwnConsoleWindowTest, FindsTheWindowByTheTemporaryTitleAndRestoresTheOldOne) {
  EXPECT_EQ(FindOwnConsoleWindow(os), os.console.window);

  EXPECT_EQ(os.calls.Each<fake::arg::GetConsoleTitleA::bufferSize>(),
            std::vector<std::uint32_t>{1024});
  EXPECT_EQ(os.calls.Each<fake::arg::SetConsoleTitleA::title>(),
            (std::vector<std::string>{"123456/4242", "Command Prompt - setup"}));
  ASSERT_EQ(os.calls.Count(fake::Op::kFindWindowA), 1u);
  EXPECT_FALSE(os.calls.Each<fake::arg::FindWindowA::className>()[0].has_value());
  EXPECT_EQ(os.calls.Each<fake::arg::FindWindowA::windowName>()[0], "123456/4242");
  EXPECT_EQ(os.calls.Each<fake::arg::Sleep::milliseconds>(), std::vector<std::uint32_t>{40});
  // The console host renames its window only after a moment.
  EXPECT_LT(JournalIndex("SetConsoleTitleA"), JournalIndex("Sleep"));
  EXPECT_LT(JournalIndex("Sleep"), JournalIndex("FindWindowA"));
  EXPECT_EQ(os.console.title, "Command Prompt - setup");
}

TEST_F(FindOwnConsoleWindowTest, WritesTheTickCountAsASignedNumber) {
  // Read as a signed 32-bit number, 0xFFFFFFFE is -2.
  os.console.tickCount = 0xFFFFFFFEu;  // 49.7 days after start
  FindOwnConsoleWindow(os);
  ASSERT_NE(os.calls.Count(fake::Op::kSetConsoleTitleA), 0u);
  EXPECT_EQ(os.calls.Each<fake::arg::SetConsoleTitleA::title>()[0], "-2/4242");
}

TEST_F(FindOwnConsoleWindowTest, WithoutAConsoleFindsNothingAndRestoresNothing) {
  // No title could be read, so there is none to put back and the temporary title is the one title
  // call.
  os.console.title.reset();
  EXPECT_EQ(FindOwnConsoleWindow(os), platform::WindowHandle{});
  EXPECT_EQ(os.calls.Each<fake::arg::SetConsoleTitleA::title>(),
            std::vector<std::string>{"123456/4242"});
}

TEST_F(FindOwnConsoleWindowTest, TitleThatDidNotChangeFindsNothingButIsStillRestored) {
  // Fails the temporary title; the second title call is the restoring one.
  os.FailNext(fake::Op::kSetConsoleTitleA);
  EXPECT_EQ(FindOwnConsoleWindow(os), platform::WindowHandle{});
  ASSERT_EQ(os.calls.Count(fake::Op::kSetConsoleTitleA), 2u);
  EXPECT_EQ(os.calls.Each<fake::arg::SetConsoleTitleA::title>()[1], "Command Prompt - setup");
}

}  // namespace
}  // namespace run

#include "corvenna/updater_launch.h"

#include <gtest/gtest.h>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace corvenna {
namespace {

constexpr char kUpdater[] = "C:\\Program Files\\Tarnwick\\Nordane.exe";
// The closing backslash matters: StartUpdater joins folder and file name without adding a
// separator.
constexpr char kInstallPath[] = "C:\\Program Files\\Tarnwick\\";

class UpdaterTest : public testing::Test {
 protected:
  // Runs after every test, so a handle left open on a success or failure path fails that test.
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }
  fake::FakePlatform os;
};

TEST_F(UpdaterTest, CommandLineIsTheQuotedPathABlankAndTheOptionAsWritten) {
  struct Case {
    const char* option;
    const char* commandLine;
  } cases[] = {
      {"/lang:ja", "\"C:\\Program Files\\Tarnwick\\Nordane.exe\" /lang:ja"},
      {"", "\"C:\\Program Files\\Tarnwick\\Nordane.exe\" "},
      {" -a \"b c\" ", "\"C:\\Program Files\\Tarnwick\\Nordane.exe\"  -a \"b c\" "},
  };
  os.AddProgram(kUpdater);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    os.calls.Clear();
    EXPECT_TRUE(StartUpdater(os, kInstallPath, c.option));
    const auto starts = os.calls.Of<fake::Op::kCreateProcessA>();
    ASSERT_EQ(starts.size(), 1u);
    const auto& [commandLine, inheritHandles, creationFlags, startup] = starts[0];
    EXPECT_EQ(commandLine, c.commandLine);
    EXPECT_FALSE(inheritHandles);
    EXPECT_EQ(creationFlags, 0u);
    EXPECT_EQ(startup.flags, win::kStartfUseShowWindow);
    EXPECT_EQ(startup.showWindow, win::kSwShowNormal);
  }
}

TEST_F(UpdaterTest, FailsWhenTheUpdaterCannotStart) {
  struct Case {
    const char* name;
    const char* installPath;
  } cases[] = {
      {"no updater in the folder", "C:\\Elsewhere\\"},
      // The folder name and the file name run together.
      {"path without trailing backslash", "C:\\Program Files\\Tarnwick"},
  };
  os.AddProgram(kUpdater);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(StartUpdater(os, c.installPath, ""));
  }
  EXPECT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 0u);
}

TEST_F(UpdaterTest, WaitsIn100MsSlicesDispatchingTheQueueBetweenThem) {
  os.AddProgram(kUpdater).runningWaits = 3;
  // Every wait finds one new message queued behind it.
  std::uintptr_t next = 1;
  os.beforeCall = [&](const std::string& op) {
    if (op == "WaitForSingleObject")
      os.ui.messageQueue.push_back(platform::WindowMessage{0x9000 + next++, 0x0400, 0, 0});
  };
  EXPECT_TRUE(StartUpdater(os, kInstallPath, ""));

  const auto waits = os.calls.Of<fake::Op::kWaitForSingleObject>();
  ASSERT_EQ(waits.size(), 4u);
  for (const auto& [handle, milliseconds] : waits) {
    EXPECT_EQ(handle, std::get<fake::arg::WaitForSingleObject::handle>(waits[0]));
    EXPECT_EQ(milliseconds, 100u);
  }
  // The message queued by the last wait is not dispatched: the updater has ended.
  const auto dispatched = os.calls.Each<fake::arg::DispatchMessageA::message>();
  ASSERT_EQ(dispatched.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(dispatched[i].window, 0x9001 + i);
  for (const auto& [window, first, last, removeFlags] : os.calls.Of<fake::Op::kPeekMessageA>()) {
    EXPECT_EQ(window, platform::WindowHandle{});
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(removeFlags, win::kPmRemove);
  }
  std::vector<std::string> sequence;
  for (const std::string& op : os.journal) {
    if (op == "WaitForSingleObject" || op == "PeekMessageA" || op == "DispatchMessageA")
      sequence.push_back(op);
  }
  const std::vector<std::string> slice = {"WaitForSingleObject", "PeekMessageA", "DispatchMessageA",
                                          "PeekMessageA"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), slice.begin(), slice.end());
  expected.push_back("WaitForSingleObject");
  EXPECT_EQ(sequence, expected);
}

TEST_F(UpdaterTest, EndsWhenTheWaitItselfFails) {
  os.AddProgram(kUpdater, 7).runningWaits = 1000;
  os.FailNext(fake::Op::kWaitForSingleObject);
  EXPECT_TRUE(StartUpdater(os, kInstallPath, ""));
  EXPECT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 1u);
  EXPECT_EQ(os.calls.Count(fake::Op::kPeekMessageA), 0u);
  EXPECT_EQ(os.calls.Count(fake::Op::kGetExitCodeProcess), 0u)
      << "the exit code is not ours to judge";
}

}  // namespace
}  // namespace corvenna

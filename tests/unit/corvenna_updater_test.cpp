#include "corvenna/updater_launch.h"

#include <gtest/gtest.h>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace corvenna {
namespace {

constexpr char kUpdater[] = "C:\\Program Files\\Tarnwick\\Nordane.exe";
constexpr char kInstallPath[] = "C:\\Program Files\\Tarnwick\\";

class UpdaterTest : public testing::Test {
 protected:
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
    os.processes.createProcesses.clear();
    EXPECT_TRUE(StartUpdater(os, kInstallPath, c.option));
    ASSERT_EQ(os.processes.createProcesses.size(), 1u);
    const fake::CreateProcessCall& call = os.processes.createProcesses[0];
    EXPECT_EQ(call.commandLine, c.commandLine);
    EXPECT_FALSE(call.inheritHandles);
    EXPECT_EQ(call.creationFlags, 0u);
    EXPECT_EQ(call.startup.flags, win::kStartfUseShowWindow);
    EXPECT_EQ(call.startup.showWindow, win::kSwShowNormal);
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
  EXPECT_TRUE(os.processes.waits.empty());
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

  ASSERT_EQ(os.processes.waits.size(), 4u);
  for (const fake::WaitCall& wait : os.processes.waits) {
    EXPECT_EQ(wait.handle, os.processes.waits[0].handle);
    EXPECT_EQ(wait.milliseconds, 100u);
  }
  // The message queued by the last wait is not dispatched: the updater has ended.
  ASSERT_EQ(os.ui.dispatched.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(os.ui.dispatched[i].window, 0x9001 + i);
  for (const fake::PeekMessageCall& peek : os.ui.peekCalls) {
    EXPECT_EQ(peek.window, platform::WindowHandle{});
    EXPECT_EQ(peek.first, 0u);
    EXPECT_EQ(peek.last, 0u);
    EXPECT_EQ(peek.removeFlags, win::kPmRemove);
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
  EXPECT_EQ(os.processes.waits.size(), 1u);
  EXPECT_TRUE(os.ui.peekCalls.empty());
  EXPECT_TRUE(os.processes.exitCodeQueries.empty()) << "the exit code is not ours to judge";
}

}  // namespace
}  // namespace corvenna

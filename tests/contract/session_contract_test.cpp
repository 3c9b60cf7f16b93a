// What the programs ask of the session they run in: the window station,
// the console's window, the message queue, the clock, the locale and who
// they are.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

TEST_F(Contract, TheProcessWindowStationTellsWhetherItIsSeen) {
  const platform::WindowStationHandle station = os().GetProcessWindowStation();
  ASSERT_NE(station, platform::WindowStationHandle{});
  const platform::ErrorOr<std::uint32_t> flags = os().GetUserObjectInformationA(station);
  ASSERT_TRUE(flags) << flags.error();
  // The tests run where a screen is: Wine on its own display.
  EXPECT_EQ(*flags & win::kWsfVisible, win::kWsfVisible);
}

TEST_F(Contract, NoWindowStationHasNoFlags) {
  EXPECT_EQ(os().GetUserObjectInformationA(platform::WindowStationHandle{}).error(),
            win::kErrorInvalidHandle);
}

TEST_F(Contract, NoWindowHasTheTitleNoWindowHas) {
  EXPECT_EQ(os().FindWindowA(std::nullopt, "Tarnwick contract: no such window"),
            platform::WindowHandle{});
  EXPECT_EQ(os().FindWindowA(std::string("ConsoleWindowClass"), "Tarnwick contract: none"),
            platform::WindowHandle{});
}

TEST_F(Contract, ShowingNoWindowChangesNothing) {
  EXPECT_FALSE(os().ShowWindow(platform::WindowHandle{}, win::kSwHide));
}

TEST_F(Contract, AConsoleHasThisProcessAttached) {
  if (!world().AttachConsole("Tarnwick contract"))
    GTEST_SKIP() << "no console can be had here";
  EXPECT_GE(os().GetConsoleProcessList().value_or(0), 1u);
}

TEST_F(Contract, AQueueNothingWasPostedToIsEmpty) {
  EXPECT_FALSE(os().PeekMessageA(platform::WindowHandle{}, 0, 0, win::kPmRemove).has_value());
}

// A message for no window reaches no window procedure: nothing answers it.
TEST_F(Contract, AMessageForNoWindowGoesNowhere) {
  platform::WindowMessage message;
  message.message = 0;  // WM_NULL
  EXPECT_EQ(os().DispatchMessageA(message), 0);
}

// The program's own output, exactly as given: a line feed stays one byte.
TEST_F(Contract, OutputIsWrittenByteForByte) {
  EXPECT_EQ(world().Captured(1,
                             [&] {
                               os().WriteStdout("a\nb\r\n");
                               os().WriteStdout("\x83\x5C");
                             }),
            "a\nb\r\n\x83\x5C");
  EXPECT_EQ(world().Captured(2, [&] { os().WriteStderr("e\n"); }), "e\n");
}

TEST_F(Contract, TheClockAndTheProcessAreThere) {
  const platform::LocalTime now = os().GetLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12) << now.month;
  EXPECT_TRUE(now.day >= 1 && now.day <= 31) << now.day;
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.minute, 60);
  EXPECT_LT(now.second, 62);
  EXPECT_LT(now.milliseconds, 1000);
  EXPECT_NE(os().GetCurrentProcessId(), 0u);
  const std::uint32_t before = os().GetTickCount();
  os().Sleep(20);
  EXPECT_LT(os().GetTickCount() - before, 10000u);
  EXPECT_FALSE(os().GetCommandLineA().empty());
  EXPECT_NE(os().GetModuleHandleA(), platform::ModuleHandle{});
}

// The system locale and the interface language are those of the ANSI code
// page the system runs with.
TEST_F(Contract, TheLocaleFitsTheCodePage) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  EXPECT_EQ(os().GetSystemDefaultLCID(), 1041u);
  EXPECT_EQ(os().GetAnsiCodePage().id(), 932u);
}

// The exact read of the program's own path: the same path where the code
// page holds it, refused where the buffer holds no more than it.
TEST_F(Contract, TheExactModuleFileNameIsTheFileName) {
  const platform::ErrorOr<std::string> full = os().GetModuleFileNameA(win::kMaxPath);
  ASSERT_TRUE(full) << full.error();
  const auto size = static_cast<std::uint32_t>(full->size());
  EXPECT_EQ(os().GetModuleFileNameNoBestFit(win::kMaxPath).value_or("error"), *full);
  EXPECT_EQ(os().GetModuleFileNameNoBestFit(size + 1).value_or("error"), *full);
  EXPECT_EQ(os().GetModuleFileNameNoBestFit(size).error(), win::kErrorInsufficientBuffer);
}

// Closing what is not open is refused, and closes nothing.
TEST_F(Contract, ClosingAHandleThatIsNotOpenIsRefused) {
  EXPECT_EQ(os().CloseHandle(platform::KernelHandle{0x7FFF0001}).error(), win::kErrorInvalidHandle);
  EXPECT_EQ(os().FindClose(platform::FindHandle{0x7FFF0001}).error(), win::kErrorInvalidHandle);
  EXPECT_EQ(os().RegCloseKey(platform::RegKeyHandle{0x7FFF0001}).error(), win::kErrorInvalidHandle);
}

// The policy changes this process alone: it is taken, or refused with an
// error where the system lacks it, and the folder's files open as before.
TEST_F(Contract, RedirectionTrustIsTakenOrRefusedAndChangesNothingElse) {
  const std::string path = Path("f.txt");
  world().MakeFile(path, "x");
  const platform::Status trusted = os().EnforceRedirectionTrust();
  if (!trusted) {
    EXPECT_NE(trusted.error(), 0u);
  }
  EXPECT_TRUE(os().CreateFileA(path, win::kGenericRead, win::kFileShareRead, win::kOpenExisting,
                               win::kFileAttributeNormal));
  EXPECT_EQ(world().ReadFile(path), "x");
}

}  // namespace
}  // namespace contract

// The calls the run log makes: locks on its file, writes to it, and the
// texts it holds (the system's text of an error, the ANSI text as UTF-8).
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

constexpr std::uint32_t kShareAll = win::kFileShareRead | win::kFileShareWrite;
// A value no handle of the system has: those are multiples of 4.
constexpr platform::KernelHandle kNoHandle{0x7FFF0001};

// Windows refuses to unlock what is not locked with ERROR_NOT_LOCKED, Wine
// with ERROR_LOCK_VIOLATION.
constexpr std::uint32_t kErrorLockViolation = 33;
bool IsNotLocked(const platform::Status& unlocked) {
  return !unlocked.ok() &&
         (unlocked.error() == win::kErrorNotLocked || unlocked.error() == kErrorLockViolation);
}

class RunLogFile : public Contract {
 protected:
  platform::UniqueKernelHandle Open(std::uint32_t access) {
    platform::ErrorOr<platform::UniqueKernelHandle> file =
        os().CreateFileA(Path("run.log"), access, kShareAll, win::kOpenExisting, 0);
    EXPECT_TRUE(file) << file.error();
    return file ? std::move(*file) : platform::UniqueKernelHandle();
  }
  void SetUp() override {
    Contract::SetUp();
    world().MakeFile(Path("run.log"), "abc");
  }
};

TEST_F(RunLogFile, ALockedRangeIsUnlockedOnce) {
  const platform::UniqueKernelHandle file = Open(win::kGenericRead | win::kGenericWrite);
  ASSERT_TRUE(os().LockFileEx(file.get(), 0, 1));
  EXPECT_TRUE(os().UnlockFileEx(file.get(), 0, 1));
  EXPECT_TRUE(IsNotLocked(os().UnlockFileEx(file.get(), 0, 1)));
}

TEST_F(RunLogFile, OnlyTheRangeLockedCanBeUnlocked) {
  const platform::UniqueKernelHandle file = Open(win::kGenericRead);
  EXPECT_TRUE(IsNotLocked(os().UnlockFileEx(file.get(), 0, 1)));
  ASSERT_TRUE(os().LockFileEx(file.get(), 0, 1));
  EXPECT_TRUE(IsNotLocked(os().UnlockFileEx(file.get(), 1, 1)));
  EXPECT_TRUE(os().UnlockFileEx(file.get(), 0, 1));
}

// A lock belongs to the handle that took it, not to the file.
TEST_F(RunLogFile, ALockIsUnlockedOnlyThroughItsHandle) {
  const platform::UniqueKernelHandle first = Open(win::kGenericWrite);
  const platform::UniqueKernelHandle second = Open(win::kGenericWrite);
  ASSERT_TRUE(os().LockFileEx(first.get(), 0, 1));
  EXPECT_TRUE(IsNotLocked(os().UnlockFileEx(second.get(), 0, 1)));
  EXPECT_TRUE(os().UnlockFileEx(first.get(), 0, 1));
}

TEST_F(Contract, ALockNeedsAHandle) {
  EXPECT_EQ(os().LockFileEx(kNoHandle, 0, 1).error(), win::kErrorInvalidHandle);
}

TEST_F(RunLogFile, WritesOfAnAppendingHandleGoToTheEnd) {
  {
    const platform::UniqueKernelHandle file = Open(win::kFileAppendData);
    ASSERT_TRUE(os().WriteFile(file.get(), "de"));
    ASSERT_TRUE(os().WriteFile(file.get(), "f"));
  }
  EXPECT_EQ(world().ReadFile(Path("run.log")), "abcdef");
}

// A handle that may write, not only append, writes from its position on.
TEST_F(RunLogFile, WritesOfAWritingHandleStartAtTheBeginning) {
  {
    const platform::UniqueKernelHandle file = Open(win::kGenericWrite);
    ASSERT_TRUE(os().WriteFile(file.get(), "X"));
    ASSERT_TRUE(os().WriteFile(file.get(), "Y"));
  }
  EXPECT_EQ(world().ReadFile(Path("run.log")), "XYc");
}

TEST_F(RunLogFile, AWriteNeedsAHandleThatMayWrite) {
  const platform::UniqueKernelHandle file = Open(win::kGenericRead);
  EXPECT_EQ(os().WriteFile(file.get(), "x").error(), win::kErrorAccessDenied);
  EXPECT_EQ(os().WriteFile(kNoHandle, "x").error(), win::kErrorInvalidHandle);
  EXPECT_EQ(world().ReadFile(Path("run.log")), "abc");
}

TEST_F(Contract, AKnownErrorHasAOneLineText) {
  for (const std::uint32_t error : {win::kErrorFileNotFound, win::kErrorAccessDenied}) {
    SCOPED_TRACE(error);
    const platform::ErrorOr<std::string> text = os().FormatMessageA(error);
    ASSERT_TRUE(text) << text.error();
    EXPECT_FALSE(text->empty());
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << *text;
  }
}

TEST_F(Contract, AnUnknownErrorHasNoText) {
  EXPECT_EQ(os().FormatMessageA(0x2000FFFFu).error(), win::kErrorMrMidNotFound);
}

TEST_F(Contract, AnsiTextReadsAsUtf8) {
  EXPECT_EQ(os().AnsiToUtf8("C:\\Tarnwick\\a b.txt").value_or("error"), "C:\\Tarnwick\\a b.txt");
  EXPECT_EQ(os().AnsiToUtf8("").value_or("error"), "");
  if (JapaneseCodePage()) {
    // SO, whose trail byte is a backslash, and a half-width katakana A.
    EXPECT_EQ(os().AnsiToUtf8("\x83\x5C\\\xB1").value_or("error"), "\xE3\x82\xBD\\\xEF\xBD\xB1");
  } else {
    // e-acute, and the euro sign where Latin-1 has a control character.
    EXPECT_EQ(os().AnsiToUtf8("\xE9\x80").value_or("error"), "\xC3\xA9\xE2\x82\xAC");
  }
}

}  // namespace
}  // namespace contract

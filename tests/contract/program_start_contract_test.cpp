// Starting programs as the command list and the updater start do: through
// the shell and directly, then waiting for the exit code.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

class ProgramStart : public Contract {
 protected:
  common::ShellExecuteInfo Open(const std::string& file, std::uint32_t mask) {
    common::ShellExecuteInfo info;
    info.mask = mask;
    info.verb = "open";
    info.file = file;
    info.show = win::kSwHide;
    return info;
  }
  // The exit code of a started process, once it has ended.
  std::uint32_t ExitCodeOf(common::KernelHandle process) {
    EXPECT_EQ(os().WaitForSingleObject(process, win::kInfinite), win::kWaitObject0);
    return os().GetExitCodeProcess(process).value_or(0xDEAD);
  }
};

TEST_F(ProgramStart, ShellStartGivesTheProcessAndItsExitCode) {
  for (const std::uint32_t code : {0u, 1u, win::kErrorSuccessRebootRequired}) {
    common::ErrorOr<common::UniqueKernelHandle> process = os().ShellExecuteExA(
        Open(world().MakeProgram(code), win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi));
    ASSERT_TRUE(process) << process.error();
    ASSERT_TRUE(*process);
    EXPECT_EQ(ExitCodeOf(process->get()), code);
  }
}

TEST_F(ProgramStart, ShellStartWithoutAskingForTheProcessGivesNone) {
  common::ErrorOr<common::UniqueKernelHandle> process =
      os().ShellExecuteExA(Open(world().MakeProgram(0), win::kSeeMaskFlagNoUi));
  ASSERT_TRUE(process) << process.error();
  EXPECT_FALSE(*process);
}

TEST_F(ProgramStart, ShellStartOfAMissingFileFailsWithFileNotFound) {
  EXPECT_EQ(os().ShellExecuteExA(
                    Open(Path("none.exe"), win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi))
                .error(),
            win::kErrorFileNotFound);
}

// A name no file can have is refused before any look: quotes around the
// file's own name, or the '?' a code page gives for a character it cannot
// hold, even where a file of the name without them is there.
TEST_F(ProgramStart, ShellStartOfANameNoFileHoldsFailsWithInvalidName) {
  const std::string program = world().MakeProgram(0);
  const std::size_t slash = program.rfind('\\');
  const std::string quoted = program.substr(0, slash + 1) + "\"" + program.substr(slash + 1) + "\"";
  for (const std::string& file : {quoted, Path("q?.exe")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(os().ShellExecuteExA(Open(file, win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi))
                  .error(),
              win::kErrorInvalidName);
  }
}

TEST_F(ProgramStart, DirectStartGivesProcessAndThreadAndTheExitCode) {
  const common::StartupInfo hidden{win::kStartfUseShowWindow, win::kSwHide};
  common::ErrorOr<common::ProcessHandles> started =
      os().CreateProcessA("\"" + world().MakeProgram(7) + "\" /option", false, 0, hidden);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->thread);
  EXPECT_EQ(ExitCodeOf(started->process.get()), 7u);
  EXPECT_EQ(os().CreateProcessA("\"" + Path("none.exe") + "\"", false, 0, hidden).error(),
            win::kErrorFileNotFound);
}

}  // namespace
}  // namespace contract

// Starting programs as the command list and the updater start do: through
// the shell and directly, then waiting for the exit code.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

class ProgramStart : public Contract {
 protected:
  platform::ShellExecuteInfo Open(const std::string& file, std::uint32_t mask) {
    platform::ShellExecuteInfo info;
    info.mask = mask;
    info.verb = "open";
    info.file = file;
    info.show = win::kSwHide;
    return info;
  }
  // The exit code of a started process, once it has ended.
  std::uint32_t ExitCodeOf(platform::KernelHandle process) {
    EXPECT_EQ(os().WaitForSingleObject(process, win::kInfinite), win::kWaitObject0);
    return os().GetExitCodeProcess(process).value_or(0xDEAD);
  }
};

TEST_F(ProgramStart, ShellStartGivesTheProcessAndItsExitCode) {
  for (const std::uint32_t code : {0u, 1u, win::kErrorSuccessRebootRequired}) {
    platform::ErrorOr<platform::UniqueKernelHandle> process = os().ShellExecuteExA(
        Open(world().MakeProgram(code), win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi));
    ASSERT_TRUE(process) << process.error();
    ASSERT_TRUE(*process);
    EXPECT_EQ(ExitCodeOf(process->get()), code);
  }
}

TEST_F(ProgramStart, ShellStartWithoutAskingForTheProcessGivesNone) {
  platform::ErrorOr<platform::UniqueKernelHandle> process =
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

// cmd.exe expands %OS% in the path of the batch file it is given: by its
// full path it is not found; by its bare name, from its folder made the
// current one, it starts.
TEST_F(ProgramStart, ABatchFileInAFolderNamingAVariableStartsFromThatFolder) {
  const std::string folder = Path("v %OS% w");
  world().MakeFolder(folder);
  world().MakeBatchFile(folder + "\\t.cmd", 7);
  const std::uint32_t mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
  EXPECT_EQ(os().ShellExecuteExA(Open(folder + "\\t.cmd", mask)).error(), win::kErrorPathNotFound);

  const platform::ErrorOr<std::string> ours = os().GetCurrentDirectoryA();
  ASSERT_TRUE(ours) << ours.error();
  ASSERT_TRUE(os().SetCurrentDirectoryA(folder));
  platform::ErrorOr<platform::UniqueKernelHandle> process =
      os().ShellExecuteExA(Open("t.cmd", mask));
  (void)os().SetCurrentDirectoryA(*ours);
  ASSERT_TRUE(process) << process.error();
  ASSERT_TRUE(*process);
  EXPECT_EQ(ExitCodeOf(process->get()), 7u);
}

TEST_F(ProgramStart, TheCurrentFolderIsOnlyAFolderThatIsThere) {
  EXPECT_EQ(os().SetCurrentDirectoryA(Path("none")).error(), win::kErrorFileNotFound);
  world().MakeFile(Path("f.txt"), "x");
  EXPECT_EQ(os().SetCurrentDirectoryA(Path("f.txt")).error(), win::kErrorDirectory);
}

TEST_F(ProgramStart, TheTemporaryFolderEndsWithABackslash) {
  const platform::ErrorOr<std::string> temp = os().GetTempPathA();
  ASSERT_TRUE(temp) << temp.error();
  ASSERT_FALSE(temp->empty());
  EXPECT_EQ(temp->back(), '\\');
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
  const platform::StartupInfo hidden{win::kStartfUseShowWindow, win::kSwHide};
  platform::ErrorOr<platform::ProcessHandles> started =
      os().CreateProcessA("\"" + world().MakeProgram(7) + "\" /option", false, 0, hidden);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->thread);
  EXPECT_EQ(ExitCodeOf(started->process.get()), 7u);
  EXPECT_EQ(os().CreateProcessA("\"" + Path("none.exe") + "\"", false, 0, hidden).error(),
            win::kErrorFileNotFound);
}

}  // namespace
}  // namespace contract

/*
 * Runs calls against a what-if platform laid over a fake machine, and checks what each call
 * answers, what line the plan gets and that no change reaches the machine below. Calls under test
 * go to `os`; `real` is used to plant files beforehand and to look for traces afterwards. The plan
 * is read back from the fake's standard output and compared as exact text, so any new wording has
 * to be changed here too. Later tests chain several calls, because a planned change must show in
 * the reads and refusals that follow it and in the count of changes.
 */
#include "whatif/what_if_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/win_constants.h"
#include "run/run_log.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/machine_changes.h"

namespace whatif {
namespace {

// A machine with a file, a folder, a program and a key, and a what-if
// platform over it whose plan is written to standard output.
struct Rehearsal {
  // Both programs are set to end with 1, so an exit code of 0 seen through `os` cannot have come
  // from running them. The tables below rely on these paths, and on names such as C:\Host\None
  // being absent.
  Rehearsal() {
    real.AddFile("C:\\pkg\\drv.sys", "driver");
    real.AddFolder("C:\\Host\\Prop");
    real.AddFile("C:\\Host\\old.dat", "old");
    real.AddFile("C:\\pkg\\setup.exe");
    real.AddProgram("C:\\pkg\\setup.exe", 1);
    real.AddProgram("C:\\Host\\Nordane.exe", 1);
    real.registry.AddKey("SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}");
    // Has to come before the first planned step, since the tests read the plan from stdoutBytes.
    plan.EchoToStandardOutput();
  }
  // No call that changes the machine or the screen reached it, and no
  // handle is left open.
  void ExpectMachineUntouched() {
    // Compared with an empty list, so that a failure prints the calls that got through.
    EXPECT_EQ(fake::ChangingCallsMade(real), std::vector<std::string>{});
    // old.dat is the file the tests most often copy over, delete or open for writing, which makes
    // its content a good witness.
    EXPECT_EQ(real.FindEntry("C:\\Host\\old.dat")->content, "old");
    // Handles a test still holds would count as open, which is why the tests keep theirs in inner
    // blocks that end before this call.
    EXPECT_TRUE(real.AllHandlesClosed());
  }
  // The order of these three matters: members are built from top to bottom, `plan` takes `real`,
  // and `os` takes both.
  fake::FakePlatform real;
  run::RunLog plan{real};
  WhatIfPlatform os{real, plan};
};

// Each case is one call that would change something. It must report success to its caller, as the
// real call would, or the run being rehearsed would turn off into its error handling.
TEST(WhatIfPlatform, EveryChangeIsAnsweredWithSuccessAndPlannedInstead) {
  struct Case {
    const char* name;
    std::function<bool(platform::Platform&)> call;  // whether the answer was success
    // The whole output of the call, in order; empty for a call that succeeds without being a step
    // of the plan.
    std::string planned;
  } cases[] = {
      {"copy",
       [](platform::Platform& os) {
         // The last argument forbids replacing, which does no harm here because d_1.sys does not
         // exist.
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop\\d_1.sys", true).ok();
       },
       "What-if: would copy \"C:\\pkg\\drv.sys\" to \"C:\\Host\\Prop\\d_1.sys\"\r\n"},
      {"copy over",
       [](platform::Platform& os) {
         // Here replacing is allowed and old.dat exists, so the plan has to say that a file is
         // lost.
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\old.dat", false).ok();
       },
       "What-if: would copy \"C:\\pkg\\drv.sys\" to \"C:\\Host\\old.dat\", replacing the file "
       "there\r\n"},
      {"folder", [](platform::Platform& os) { return os._mkdir("C:\\Host\\Lang").ok(); },
       "What-if: would create the folder \"C:\\Host\\Lang\"\r\n"},
      {"attributes",
       [](platform::Platform& os) { return os.SetFileAttributesA("C:\\Host\\old.dat", 0x20).ok(); },
       "What-if: would set the attributes of \"C:\\Host\\old.dat\" to 0x20\r\n"},
      {"file opened for writing",
       [](platform::Platform& os) {
         // The planned open must yield a handle that WriteFile accepts. The plan records the
         // number of bytes, 3 for "new", and not the bytes themselves.
         platform::ErrorOr<platform::UniqueKernelHandle> file =
             os.CreateFileA("C:\\Host\\old.dat", win::kGenericWrite, 0, win::kOpenExisting, 0);
         return file && os.WriteFile(file->get(), "new").ok();
       },
       "What-if: would open \"C:\\Host\\old.dat\" to write it\r\nWhat-if: would write 3 bytes\r\n"},
      {"new key",
       [](platform::Platform& os) {
         // The same call as in the next case. Whether the key is already on the machine decides
         // between "create" and "open" in the plan.
         return os
             .RegCreateKeyExA(platform::RegRoot::kLocalMachine, "SOFTWARE\\Velmora\\New", 0,
                              win::kKeyAllAccess)
             .ok();
       },
       "What-if: would create the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\New\r\n"},
      {"existing key",
       [](platform::Platform& os) {
         return os
             .RegCreateKeyExA(platform::RegRoot::kLocalMachine,
                              "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}", 0, win::kKeyAllAccess)
             .ok();
       },
       "What-if: would open the key "
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}, which exists already\r\n"},
      {"access list",
       [](platform::Platform& os) {
         // No call here opened the handle 0x10, and the answer is still success. The 4 comes back
         // as "information 0x4", and the empty descriptor as 0 access entries.
         return os
             .RegSetKeySecurity(platform::RegKeyHandle{0x10}, 4, platform::DaclSecurityDescriptor{})
             .ok();
       },
       "What-if: would replace the key's security (information 0x4) with 0 access entries\r\n"},
      {"message box",
       [](platform::Platform& os) {
         // The answer has to be 1, which Windows returns for the OK button; a failed call becomes
         // 0 and fails the case.
         return os.MessageBoxA(platform::WindowHandle{}, "text", "Ambrel", win::kMbOk)
                    .value_or(0) == 1;
       },
       "What-if: would show the message \"text\"\r\n"},
      {"console title", [](platform::Platform& os) { return os.SetConsoleTitleA("1/2").ok(); }, ""},
      {"console hidden",
       [](platform::Platform& os) {
         // Like the title above, this succeeds without a line in the plan, but it must not reach
         // the machine's window either.
         return os.ShowWindow(platform::WindowHandle{0x5001}, win::kSwHide);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case: the output starts empty, and nothing planned by one case is
    // seen by the next.
    Rehearsal r;
    EXPECT_TRUE(c.call(r.os));
    EXPECT_EQ(r.real.startup.stdoutBytes, c.planned);
    r.ExpectMachineUntouched();
  }
}

// The plan is the real run's: a copy that may not replace the file in its way
// is refused, as the real copy would be.
TEST(WhatIfPlatform, ACopyThatMayNotReplaceIsRefusedAsForReal) {
  Rehearsal r;
  // Only the last argument differs from the "copy over" case above, where the same copy succeeds.
  const platform::Status copied = r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\old.dat", true);
  EXPECT_EQ(copied.error(), win::kErrorFileExists);
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would not copy \"C:\\pkg\\drv.sys\": \"C:\\Host\\old.dat\" is there "
            "already\r\n");
  r.ExpectMachineUntouched();
}

// A planned copy is found by every spelling that names the same file, as
// the machine finds the copy made for real.
TEST(WhatIfPlatform, APlannedFileIsFoundByTheNameWindowsGivesIt) {
  // The file is planned under `destination` and looked for under `asked`. The pairs cover trailing
  // dots and blanks, doubled backslashes, "." and ".." parts and letter case:
  // C:\Host\Prop\..\g.txt has to be found as C:\Host\g.txt.
  struct Case {
    const char* destination;
    const char* asked;
  } cases[] = {
      {"C:\\Host\\b.txt.", "C:\\Host\\b.txt"},
      {"C:\\Host\\\\c.txt", "C:\\Host\\c.txt"},
      {"C:\\Host\\d.txt  ", "C:\\Host\\D.TXT"},
      {"C:\\Host\\Prop.\\e.txt", "C:\\Host\\Prop\\e.txt"},
      {"C:\\Host\\.\\f.txt", "C:\\Host\\f.txt. "},
      {"C:\\Host\\Prop\\..\\g.txt", "C:\\Host\\g.txt"},
      {"C:\\Host\\h.txt", "C:\\Host\\\\h.txt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Rehearsal r;
    // A second machine on which the copy is really made. It confirms that the two spellings name
    // one file there, so the what-if is held to the machine's behaviour and not just to this
    // table.
    fake::FakePlatform machine;
    machine.AddFile("C:\\pkg\\drv.sys", "driver");
    // The same folder as in Rehearsal; without it the copies into or through Prop would fail on
    // this machine.
    machine.AddFolder("C:\\Host\\Prop");
    ASSERT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", c.destination, false));
    ASSERT_TRUE(machine.CopyFileA("C:\\pkg\\drv.sys", c.destination, false));
    EXPECT_TRUE(machine.GetFileAttributesA(c.asked).ok());
    EXPECT_TRUE(r.os.GetFileAttributesA(c.asked).ok());
    EXPECT_TRUE(r.os.PathFileExistsA(c.asked));
    // A copy that may not replace has to meet the planned file too, so the check before a change
    // must match names the same way as the reads do.
    EXPECT_EQ(r.os.CopyFileA("C:\\pkg\\drv.sys", c.asked, true).error(), win::kErrorFileExists);
    r.ExpectMachineUntouched();
  }
}

TEST(WhatIfPlatform, AStartedCommandCountsAsEndedWithZero) {
  Rehearsal r;
  platform::ShellExecuteInfo info;
  // Without the first flag ShellExecuteExA hands back no process handle, and there would be
  // nothing to wait for.
  info.mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
  info.verb = "open";
  info.file = "C:\\pkg\\setup.exe";
  info.parameters = "/s C:\\Host";
  {
    platform::ErrorOr<platform::UniqueKernelHandle> process = r.os.ShellExecuteExA(info);
    // Two conditions: the call succeeded, and the handle it gave is not empty.
    ASSERT_TRUE(process && *process);
    EXPECT_EQ(r.os.WaitForSingleObject(process->get(), win::kInfinite), win::kWaitObject0);
    // The program is set to end with 1, so 0 is the what-if's own answer. A failed query would
    // show as 99 and not pass for success.
    EXPECT_EQ(r.os.GetExitCodeProcess(process->get()).value_or(99), 0u);
  }
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would open \"C:\\pkg\\setup.exe\" with the parameters \"/s C:\\Host\"\r\n");
  r.ExpectMachineUntouched();
}

// Windows refuses these, and a read shows why: the plan refuses them with
// the error the real call gives, and makes nothing of them.
TEST(WhatIfPlatform, AChangeAReadShowsWindowsWouldRefuseIsRefusedWithItsError) {
  // 8 characters and 260 more make 268, past the 260 of MAX_PATH.
  const std::string longName = "C:\\Host\\" + std::string(260, 'a');
  struct Case {
    const char* name;
    std::function<std::uint32_t(platform::Platform&)> call;  // the error, 0 for success
    std::uint32_t error;
    std::string planned;
  } cases[] = {
      {"copy from nothing",
       [](platform::Platform& os) {
         // A missing source gives "file not found", while a missing folder at the destination, in
         // the next case, gives "path not found". Callers can tell the two apart, so the plan has
         // to as well.
         return os.CopyFileA("C:\\pkg\\none.sys", "C:\\Host\\Prop\\d.sys", false).error();
       },
       win::kErrorFileNotFound,
       "What-if: would not copy \"C:\\pkg\\none.sys\": it is not there\r\n"},
      {"copy into no folder",
       [](platform::Platform& os) {
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\None\\d.sys", false).error();
       },
       win::kErrorPathNotFound,
       "What-if: would not copy \"C:\\pkg\\drv.sys\": the folder of \"C:\\Host\\None\\d.sys\" is "
       "not there\r\n"},
      {"copy into a file's place of a folder",
       [](platform::Platform& os) {
         // The parent exists but is a file, which counts the same as having no folder there.
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\old.dat\\d.sys", false).error();
       },
       win::kErrorPathNotFound,
       "What-if: would not copy \"C:\\pkg\\drv.sys\": the folder of \"C:\\Host\\old.dat\\d.sys\" "
       "is not there\r\n"},
      {"copy onto a folder",
       [](platform::Platform& os) {
         // Replacing is allowed, yet a folder cannot be replaced by a file, so the error is
         // "access denied" and not "file exists".
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop", false).error();
       },
       win::kErrorAccessDenied,
       "What-if: would not copy \"C:\\pkg\\drv.sys\": \"C:\\Host\\Prop\" is a folder\r\n"},
      {"copy onto a read-only file",
       [](platform::Platform& os) {
         // ro.dat is not part of Rehearsal; the loop below adds it.
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\ro.dat", false).error();
       },
       win::kErrorAccessDenied,
       "What-if: would not copy \"C:\\pkg\\drv.sys\": \"C:\\Host\\ro.dat\" is read-only\r\n"},
      {"copy of a name no file can have",
       [](platform::Platform& os) {
         // There is no a?.sys on the machine either, so the error shows that the name is judged
         // before the search for the file.
         return os.CopyFileA("C:\\pkg\\a?.sys", "C:\\Host\\a?.sys", false).error();
       },
       win::kErrorInvalidName,
       "What-if: would not copy \"C:\\pkg\\a?.sys\": no file can have that name\r\n"},
      {"folder in no folder",
       [](platform::Platform& os) { return os._mkdir("C:\\None\\Lang").error(); },
       win::kErrorPathNotFound,
       "What-if: would not create the folder \"C:\\None\\Lang\": the folder it would be in is not "
       "there\r\n"},
      {"folder below a file",
       [](platform::Platform& os) { return os._mkdir("C:\\Host\\old.dat\\x").error(); },
       win::kErrorPathNotFound,
       "What-if: would not create the folder \"C:\\Host\\old.dat\\x\": the folder it would be in "
       "is "
       "not there\r\n"},
      {"folder where a file is",
       [](platform::Platform& os) { return os._mkdir("C:\\Host\\OLD.dat").error(); },
       win::kErrorAlreadyExists,
       "What-if: would not create the folder \"C:\\Host\\OLD.dat\": something of that name is "
       "there already\r\n"},
      {"folder of a name no folder can have",
       [](platform::Platform& os) { return os._mkdir("C:\\Host\\a?").error(); },
       win::kErrorInvalidName,
       "What-if: would not create the folder \"C:\\Host\\a?\": no folder can have that name\r\n"},
      {"folder of a path too long",
       [longName](platform::Platform& os) { return os._mkdir(longName).error(); },
       win::kErrorFilenameExcedRange,
       "What-if: would not create the folder \"" + longName + "\": the path is too long\r\n"},
      {"new file in no folder",
       [](platform::Platform& os) {
         return os.CreateFileA("C:\\None\\m", win::kGenericWrite, 0, win::kCreateNew, 0).error();
       },
       win::kErrorPathNotFound,
       "What-if: would not open \"C:\\None\\m\": its folder is not there\r\n"},
      {"new file that is there",
       [](platform::Platform& os) {
         // kCreateNew demands a name not yet in use. With kOpenExisting the same file opens for
         // writing, as the test of successful changes shows.
         return os.CreateFileA("C:\\Host\\old.dat", win::kGenericWrite, 0, win::kCreateNew, 0)
             .error();
       },
       win::kErrorFileExists,
       "What-if: would not open \"C:\\Host\\old.dat\": it is there already\r\n"},
      {"write to a read-only file",
       [](platform::Platform& os) {
         return os.CreateFileA("C:\\Host\\ro.dat", win::kGenericWrite, 0, win::kOpenExisting, 0)
             .error();
       },
       win::kErrorAccessDenied,
       "What-if: would not open \"C:\\Host\\ro.dat\": it is read-only\r\n"},
      {"lock in no folder",
       [](platform::Platform& os) {
         // kOpenAlways would create the lock file if it were missing, so only the absent folder
         // can stop this call.
         return os
             .CreateFileA("C:\\Host\\None\\d.lck", win::kGenericWrite, 0, win::kOpenAlways,
                          win::kFileFlagDeleteOnClose)
             .error();
       },
       win::kErrorPathNotFound,
       "What-if: would not open \"C:\\Host\\None\\d.lck\": its folder is not there\r\n"},
      {"move of nothing",
       [](platform::Platform& os) {
         return os.MoveFileExA("C:\\Host\\none", "C:\\Host\\b", 0).error();
       },
       win::kErrorFileNotFound, "What-if: would not move \"C:\\Host\\none\": it is not there\r\n"},
      {"move into no folder",
       [](platform::Platform& os) {
         return os.MoveFileExA("C:\\Host\\old.dat", "C:\\None\\b", 0).error();
       },
       win::kErrorPathNotFound,
       "What-if: would not move \"C:\\Host\\old.dat\": the folder of \"C:\\None\\b\" is not "
       "there\r\n"},
      {"move onto a file",
       [](platform::Platform& os) {
         // Without the flag that allows replacing, a move onto a file fails with "already exists",
         // where a copy in the same position gives "file exists".
         return os.MoveFileExA("C:\\Host\\old.dat", "C:\\Host\\ro.dat", 0).error();
       },
       win::kErrorAlreadyExists,
       "What-if: would not move \"C:\\Host\\old.dat\": \"C:\\Host\\ro.dat\" is there already\r\n"},
      {"delete of nothing",
       [](platform::Platform& os) { return os.DeleteFileA("C:\\Host\\none").error(); },
       win::kErrorFileNotFound,
       "What-if: would not delete \"C:\\Host\\none\": it is not there\r\n"},
      {"delete of a read-only file",
       [](platform::Platform& os) { return os.DeleteFileA("C:\\Host\\ro.dat").error(); },
       win::kErrorAccessDenied,
       "What-if: would not delete \"C:\\Host\\ro.dat\": it is read-only\r\n"},
      {"start of a program that is not there",
       [](platform::Platform& os) {
         // The quoted part is the program and the rest its arguments. The backslash between folder
         // and name is missing, so the planted C:\Host\Nordane.exe is not what this names.
         return os
             .CreateProcessA("\"C:\\HostNordane.exe\" /lang ja", false, 0, platform::StartupInfo{})
             .error();
       },
       win::kErrorFileNotFound,
       "What-if: would not start \"C:\\HostNordane.exe\" /lang ja: there is no such program\r\n"},
      // Every call that takes a name refuses one no file can have, as the
      // real call does: quotes around the file's own name, the '?' of a
      // character the code page cannot hold.
      {"shell start of a quoted file part",
       [](platform::Platform& os) {
         // setup.exe is on the machine. The quotes inside the path make it a name no file can
         // have, and that decides the error.
         platform::ShellExecuteInfo info;
         info.mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
         info.verb = "open";
         info.file = "C:\\pkg\\\"setup.exe\"";
         info.parameters = "/s";
         return os.ShellExecuteExA(info).error();
       },
       win::kErrorInvalidName,
       "What-if: would not open \"C:\\pkg\\\"setup.exe\"\" with the parameters \"/s\": no file "
       "can have that name\r\n"},
      {"shell start of a file the shell does not start",
       [](platform::Platform& os) {
         // The loop below plants setup.ps1, so the refusal rests on the type of file and not on
         // its absence.
         platform::ShellExecuteInfo info;
         info.mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
         info.verb = "open";
         info.file = "C:\\pkg\\setup.ps1";
         return os.ShellExecuteExA(info).error();
       },
       win::kErrorBadExeFormat,
       "What-if: would not open \"C:\\pkg\\setup.ps1\" with the parameters \"\": the shell does "
       "not start such a file\r\n"},
      {"delete of a name outside the code page",
       [](platform::Platform& os) { return os.DeleteFileA("C:\\Host\\Prop\\?drv_1.tmp").error(); },
       win::kErrorInvalidName,
       "What-if: would not delete \"C:\\Host\\Prop\\?drv_1.tmp\": no file can have that "
       "name\r\n"},
      {"attributes of a name outside the code page",
       [](platform::Platform& os) {
         return os.SetFileAttributesA("C:\\Host\\Prop\\?drv.sys", win::kFileAttributeArchive)
             .error();
       },
       win::kErrorInvalidName,
       "What-if: would not set the attributes of \"C:\\Host\\Prop\\?drv.sys\": no file can "
       "have that name\r\n"},
      {"shell start of a file that is not there",
       [](platform::Platform& os) {
         // An .exe is a type the shell does start, which leaves the missing file as the only
         // reason to refuse.
         platform::ShellExecuteInfo info;
         info.mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
         info.verb = "open";
         info.file = "C:\\pkg\\absent.exe";
         return os.ShellExecuteExA(info).error();
       },
       win::kErrorFileNotFound,
       "What-if: would not open \"C:\\pkg\\absent.exe\" with the parameters \"\": there is no such "
       "file\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rehearsal r;
    // Added for every case, though only some use it. The attribute is set with |= so that the
    // entry keeps those it already has.
    r.real.AddFile("C:\\Host\\ro.dat", "ro").attributes |= win::kFileAttributeReadonly;
    r.real.AddFile("C:\\pkg\\setup.ps1");
    EXPECT_EQ(c.call(r.os), c.error);
    EXPECT_EQ(r.real.startup.stdoutBytes, c.planned);
    // A refused step gets its line in the plan but must not count as a change.
    EXPECT_EQ(r.os.changes(), 0u);
    r.ExpectMachineUntouched();
  }
}

// The plan is laid over the machine: a later read sees what the plan made,
// moved or deleted, with names compared blind to letter case.
TEST(WhatIfPlatform, ALaterReadSeesThePlannedState) {
  Rehearsal r;
  // Given with a trailing backslash and found below without one, so both spellings have to lead to
  // the same planned folder.
  ASSERT_TRUE(r.os._mkdir("C:\\Host\\Lang\\"));
  EXPECT_TRUE(r.os._access("c:\\host\\LANG", 0));
  EXPECT_TRUE(r.os.PathFileExistsA("C:\\Host\\Lang\\"));
  EXPECT_EQ(r.os.GetFileAttributesA("C:\\Host\\Lang").value_or(0), win::kFileAttributeDirectory);
  // The folder exists only in the plan, and a second attempt is still refused as it would be after
  // the first had been made for real.
  EXPECT_EQ(r.os._mkdir("C:\\Host\\lang").error(), win::kErrorAlreadyExists);
  // A folder the plan makes lists as empty.
  {
    platform::ErrorOr<platform::FindFirstResult> listed =
        r.os.FindFirstFileA("C:\\Host\\Lang\\*.*");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->data.fileName, ".");
    EXPECT_EQ(r.os.FindNextFileA(listed->search.get()).value_or(platform::FindData{}).fileName,
              "..");
    // After the two dot entries the listing has to end with this error, by which a caller knows
    // that it is complete and did not fail.
    EXPECT_EQ(r.os.FindNextFileA(listed->search.get()).error(), win::kErrorNoMoreFiles);
  }
  // Lang is planned and only the last part is missing, so this is "file not found". In the next
  // check the folder `sub` is missing as well, which makes it "path not found".
  EXPECT_EQ(r.os._access("C:\\Host\\Lang\\ja.dat", 0).error(), win::kErrorFileNotFound);
  EXPECT_EQ(r.os.GetFileAttributesA("C:\\Host\\Lang\\sub\\ja.dat").error(),
            win::kErrorPathNotFound);
  ASSERT_TRUE(r.os._mkdir("C:\\Host\\Lang\\sub"));

  // A copy takes the source's size and time along.
  const platform::FileAttributeData source = *r.real.GetFileAttributesExA("C:\\pkg\\drv.sys");
  ASSERT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Lang\\sub\\d.tmp", false));
  EXPECT_TRUE(r.os.PathFileExistsA("C:\\Host\\Lang\\sub\\d.tmp"));
  // A trailing backslash asks for a folder, and d.tmp is a file.
  EXPECT_FALSE(r.os.PathFileExistsA("C:\\Host\\Lang\\sub\\d.tmp\\"));
  EXPECT_EQ(r.os.GetFileAttributesExA("C:\\Host\\Lang\\sub\\d.tmp")->lastWriteTime,
            source.lastWriteTime);
  {
    // The real machine has no such file, so the open and the reads through its handle have to be
    // answered from the plan, with the size and time of the copy's source.
    platform::ErrorOr<platform::UniqueKernelHandle> file =
        r.os.CreateFileA("C:\\Host\\Lang\\sub\\d.tmp", win::kGenericRead, win::kFileShareRead,
                         win::kOpenExisting, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(r.os.GetFileInformationByHandle(file->get())->sizeLow, source.size);
    EXPECT_EQ(r.os.GetFileTime(file->get()).value_or(0), source.lastWriteTime);
  }
  // Differs from the planned name only in letter case, so it is the same file and stands in the
  // way.
  EXPECT_EQ(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Lang\\sub\\D.TMP", true).error(),
            win::kErrorFileExists);

  // Moved, it is there under its new name only; deleted, it is gone.
  ASSERT_TRUE(r.os.MoveFileExA("C:\\Host\\Lang\\sub\\d.tmp", "C:\\Host\\Lang\\d.sys", 0));
  EXPECT_FALSE(r.os.PathFileExistsA("C:\\Host\\Lang\\sub\\d.tmp"));
  EXPECT_TRUE(r.os.PathFileExistsA("C:\\Host\\Lang\\d.sys"));
  {
    // A listing of a folder the plan makes shows what the plan put there.
    std::set<std::string> names;
    // The first entry comes with the search itself and the others from FindNextFileA, until an
    // error ends the loop. The names go into a set because their order is not what is tested.
    platform::ErrorOr<platform::FindFirstResult> listed = r.os.FindFirstFileA("C:\\Host\\lang\\*");
    ASSERT_TRUE(listed);
    for (platform::ErrorOr<platform::FindData> entry = listed->data; entry;
         entry = r.os.FindNextFileA(listed->search.get()))
      names.insert(entry->fileName);
    // d.tmp lay in `sub` and has been moved out as d.sys. `sub` is still listed, although nothing
    // is left in it.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "d.sys", "sub"}));
  }
  // old.dat stays on the real machine. From here on the plan has to hide it from the existence
  // check, from a second delete and from an open for reading.
  ASSERT_TRUE(r.os.DeleteFileA("C:\\Host\\old.dat"));
  EXPECT_FALSE(r.os.PathFileExistsA("C:\\Host\\old.dat"));
  EXPECT_EQ(r.os.DeleteFileA("C:\\Host\\old.dat").error(), win::kErrorFileNotFound);
  EXPECT_EQ(r.os.CreateFileA("C:\\Host\\old.dat", win::kGenericRead, win::kFileShareRead,
                             win::kOpenExisting, 0)
                .error(),
            win::kErrorFileNotFound);

  // An attribute cleared by the plan lets the copy over the file go ahead.
  r.real.AddFile("C:\\Host\\ro.dat", "ro").attributes |= win::kFileAttributeReadonly;
  // Replaces the whole set of attributes, so read-only is gone in the plan while the real entry
  // keeps it. Without this step the copy below would be refused with "access denied".
  ASSERT_TRUE(r.os.SetFileAttributesA("C:\\Host\\ro.dat", win::kFileAttributeArchive));
  EXPECT_EQ(r.os.GetFileAttributesA("C:\\Host\\ro.dat").value_or(0), win::kFileAttributeArchive);
  EXPECT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\ro.dat", false));

  // Two folders, a copy and a move of it, the old file deleted, the copy over ro.dat.
  EXPECT_EQ(r.os.changes(), 5u);
  // The planned folder and the new content of ro.dat exist in the plan alone.
  EXPECT_EQ(r.real.FindEntry("C:\\Host\\Lang"), nullptr);
  EXPECT_EQ(r.real.FindEntry("C:\\Host\\ro.dat")->content, "ro");
  r.ExpectMachineUntouched();
}

// The count is what the real run leaves different, path by path: a
// read-only file of the same size and time still loses its attribute, and a
// leftover temporary file the copy goes through is gone afterwards.
TEST(WhatIfPlatform, ChangesCountThePathsTheRunLeavesDifferent) {
  {
    Rehearsal r;
    const platform::FileAttributeData source = *r.real.GetFileAttributesExA("C:\\pkg\\drv.sys");
    model::FileEntry& same = r.real.AddFile("C:\\Host\\Prop\\drv.sys", "driver");
    // With size and time equal to the source's, the copy by itself would leave no difference to
    // see.
    same.lastWriteTime = source.lastWriteTime;
    same.attributes |= win::kFileAttributeReadonly;
    ASSERT_TRUE(r.os.SetFileAttributesA("C:\\Host\\Prop\\drv.sys", win::kFileAttributeArchive));
    ASSERT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop\\drv.sys", false));
    // Two steps on one path make one change, and the cleared attribute is what makes it count.
    EXPECT_EQ(r.os.changes(), 1u);
  }
  {
    Rehearsal r;
    r.real.AddFile("C:\\Host\\Prop\\drv_1.tmp", "left over");
    ASSERT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop\\drv_1.tmp", false));
    ASSERT_TRUE(r.os.MoveFileExA("C:\\Host\\Prop\\drv_1.tmp", "C:\\Host\\Prop\\drv.sys",
                                 win::kMovefileReplaceExisting));
    // drv_1.tmp was there before and is gone afterwards, and drv.sys is new: two paths differ,
    // although one file was copied and moved once.
    EXPECT_EQ(r.os.changes(), 2u);
    r.ExpectMachineUntouched();
  }
  {
    // Made and removed again by the same run: nothing is left different.
    Rehearsal r;
    ASSERT_TRUE(r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop\\d.tmp", false));
    ASSERT_TRUE(r.os.DeleteFileA("C:\\Host\\Prop\\d.tmp"));
    {
      // A marker written while the copy runs, removed at its end.
      platform::ErrorOr<platform::UniqueKernelHandle> marker =
          r.os.CreateFileA("C:\\Host\\Prop\\copy.mark", win::kGenericWrite, 0, win::kCreateNew, 0);
      // The handle closes at the end of this block, before the marker is deleted, as a real run
      // would have to do it.
      ASSERT_TRUE(marker);
    }
    ASSERT_TRUE(r.os.DeleteFileA("C:\\Host\\Prop\\copy.mark"));
    // Neither path existed before the run or exists after it, so four planned steps come to no
    // change.
    EXPECT_EQ(r.os.changes(), 0u);
  }
}

// An open that deletes the file when closed changes the machine, whatever
// rights it asks for: it is planned, not made.
TEST(WhatIfPlatform, AnOpenThatDeletesOnCloseIsPlannedNotMade) {
  Rehearsal r;
  {
    // Asks for read access only, which would normally go to the real machine. The delete-on-close
    // flag alone has to turn it into a planned step.
    platform::ErrorOr<platform::UniqueKernelHandle> held = r.os.CreateFileA(
        "C:\\Host\\old.dat", win::kGenericRead, 0, win::kOpenExisting, win::kFileFlagDeleteOnClose);
    ASSERT_TRUE(held);
  }
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would hold \"C:\\Host\\old.dat\" while it works, gone when closed\r\n");
  // Counted directly, so that even an open for reading would be noticed. Had it gone through,
  // closing the handle would have deleted the file.
  EXPECT_EQ(r.real.calls.Count(fake::Op::kCreateFileA), 0u);
  r.ExpectMachineUntouched();
}

TEST(WhatIfPlatform, AnUpdaterStartCountsAsStartedAndEnded) {
  Rehearsal r;
  {
    // The planted program exists, so the start is planned. Compare the refused start of
    // "C:\HostNordane.exe" above.
    platform::ErrorOr<platform::ProcessHandles> started = r.os.CreateProcessA(
        "\"C:\\Host\\Nordane.exe\" /lang ja", false, 0, platform::StartupInfo{});
    ASSERT_TRUE(started);
    // The process has to count as ended within the limit given, or a caller would run into its
    // handling of a timeout.
    EXPECT_EQ(r.os.WaitForSingleObject(started->process.get(), 100), win::kWaitObject0);
  }
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would start \"C:\\Host\\Nordane.exe\" /lang ja\r\n");
  r.ExpectMachineUntouched();
}

TEST(WhatIfPlatform, ReadsGoToTheRealMachine) {
  Rehearsal r;
  // Planted after the what-if platform was built, so the read below has to look at the machine as
  // it is now and not at a copy taken at the start.
  r.real.AddFile("C:\\pkg\\Ambrel.ini", "[Product]\r\nLocaleID=1041\r\n");
  // The default "x" would come back if the file, section or key were not found.
  EXPECT_EQ(r.os.GetPrivateProfileStringA("Product", "LocaleID", "x", 256, "C:\\pkg\\Ambrel.ini"),
            "1041");
  EXPECT_TRUE(r.os.PathFileExistsA("C:\\Host\\old.dat"));
  EXPECT_FALSE(r.os.PathFileExistsA("C:\\Host\\Prop\\d_1.sys"));
  // With nothing planned, an absent path gives the machine's own error.
  EXPECT_EQ(r.os._access("C:\\Host\\Lang", 0).error(), win::kErrorFileNotFound);
  {
    platform::ErrorOr<platform::UniqueKernelHandle> file = r.os.CreateFileA(
        "C:\\Host\\old.dat", win::kGenericRead, win::kFileShareRead, win::kOpenExisting, 0);
    ASSERT_TRUE(file);
    // The three bytes of "old", read through a handle from an ordinary open for reading.
    EXPECT_EQ(r.os.GetFileInformationByHandle(file->get())->sizeLow, 3u);
  }
  EXPECT_TRUE(r.os.RegOpenKeyExA(platform::RegRoot::kLocalMachine,
                                 "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}", 0, win::kKeyRead));
  EXPECT_EQ(r.real.startup.stdoutBytes, "") << "reads are no steps of the plan";
  r.ExpectMachineUntouched();
}

}  // namespace
}  // namespace whatif

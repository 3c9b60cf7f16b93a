#include "common/what_if_platform.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace common {
namespace {

// A machine with a file, a folder, a program and a key, and a what-if
// platform over it whose plan is written to standard output.
struct Rehearsal {
  Rehearsal() {
    real.AddFile("C:\\pkg\\drv.sys", "driver");
    real.AddFolder("C:\\Host\\Prop");
    real.AddFile("C:\\Host\\old.dat", "old");
    real.AddFile("C:\\pkg\\setup.exe");
    real.AddProgram("C:\\pkg\\setup.exe", 1);
    real.AddProgram("C:\\Host\\Nordane.exe", 1);
    real.registry.AddKey("SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}");
    plan.EchoToStandardOutput();
  }
  // Nothing the fake records as a change, no box, and no handle left open.
  void ExpectMachineUntouched() {
    EXPECT_TRUE(real.files.copies.empty());
    EXPECT_TRUE(real.files.folderCreations.empty());
    EXPECT_TRUE(real.files.attributeSets.empty());
    EXPECT_TRUE(real.logSupport.fileWrites.empty());
    EXPECT_TRUE(real.processes.shellExecutes.empty());
    EXPECT_TRUE(real.processes.createProcesses.empty());
    EXPECT_TRUE(real.registry.creates.empty());
    EXPECT_TRUE(real.registry.securityWrites.empty());
    EXPECT_TRUE(real.ui.messageBoxes.empty());
    EXPECT_TRUE(real.console.titlesSet.empty());
    EXPECT_TRUE(real.console.showWindowCalls.empty());
    EXPECT_EQ(real.FindEntry("C:\\Host\\old.dat")->content, "old");
    EXPECT_TRUE(real.AllHandlesClosed());
  }
  fake::FakePlatform real;
  RunLog plan{real};
  WhatIfPlatform os{real, plan};
};

TEST(WhatIfPlatform, EveryChangeIsAnsweredWithSuccessAndPlannedInstead) {
  struct Case {
    const char* name;
    std::function<bool(Platform&)> call;  // whether the answer was success
    std::string planned;
  } cases[] = {
      {"copy",
       [](Platform& os) {
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\Prop\\d_1.sys", true).ok();
       },
       "What-if: would copy \"C:\\pkg\\drv.sys\" to \"C:\\Host\\Prop\\d_1.sys\"\r\n"},
      {"copy over",
       [](Platform& os) {
         return os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\old.dat", false).ok();
       },
       "What-if: would copy \"C:\\pkg\\drv.sys\" to \"C:\\Host\\old.dat\", replacing the file "
       "there\r\n"},
      {"folder", [](Platform& os) { return os._mkdir("C:\\Host\\Lang").ok(); },
       "What-if: would create the folder \"C:\\Host\\Lang\"\r\n"},
      {"attributes",
       [](Platform& os) { return os.SetFileAttributesA("C:\\Host\\old.dat", 0x20).ok(); },
       "What-if: would set the attributes of \"C:\\Host\\old.dat\" to 0x20\r\n"},
      {"file opened for writing",
       [](Platform& os) {
         ErrorOr<UniqueKernelHandle> file =
             os.CreateFileA("C:\\Host\\old.dat", win::kGenericWrite, 0, win::kOpenExisting, 0);
         return file && os.WriteFile(file->get(), "new").ok();
       },
       "What-if: would open \"C:\\Host\\old.dat\" to write it\r\nWhat-if: would write 3 bytes\r\n"},
      {"new key",
       [](Platform& os) {
         return os
             .RegCreateKeyExA(RegRoot::kLocalMachine, "SOFTWARE\\Velmora\\New", 0,
                              win::kKeyAllAccess)
             .ok();
       },
       "What-if: would create the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\New\r\n"},
      {"existing key",
       [](Platform& os) {
         return os
             .RegCreateKeyExA(RegRoot::kLocalMachine, "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}", 0,
                              win::kKeyAllAccess)
             .ok();
       },
       "What-if: would open the key "
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}, which exists already\r\n"},
      {"access list",
       [](Platform& os) {
         return os.RegSetKeySecurity(RegKeyHandle{0x10}, 4, DaclSecurityDescriptor{}).ok();
       },
       "What-if: would replace the key's security (information 0x4) with 0 access entries\r\n"},
      {"message box",
       [](Platform& os) {
         return os.MessageBoxA(WindowHandle{}, "text", "Ambrel", win::kMbOk).value_or(0) == 1;
       },
       "What-if: would show the message \"text\"\r\n"},
      {"console title", [](Platform& os) { return os.SetConsoleTitleA("1/2").ok(); }, ""},
      {"console hidden",
       [](Platform& os) { return os.ShowWindow(WindowHandle{0x5001}, win::kSwHide); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  const Status copied = r.os.CopyFileA("C:\\pkg\\drv.sys", "C:\\Host\\old.dat", true);
  EXPECT_EQ(copied.error(), win::kErrorFileExists);
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would not copy \"C:\\pkg\\drv.sys\": \"C:\\Host\\old.dat\" is there "
            "already\r\n");
  r.ExpectMachineUntouched();
}

TEST(WhatIfPlatform, AStartedCommandCountsAsEndedWithZero) {
  Rehearsal r;
  ShellExecuteInfo info;
  info.mask = win::kSeeMaskNoCloseProcess | win::kSeeMaskFlagNoUi;
  info.verb = "open";
  info.file = "C:\\pkg\\setup.exe";
  info.parameters = "/s C:\\Host";
  {
    ErrorOr<UniqueKernelHandle> process = r.os.ShellExecuteExA(info);
    ASSERT_TRUE(process && *process);
    EXPECT_EQ(r.os.WaitForSingleObject(process->get(), win::kInfinite), win::kWaitObject0);
    EXPECT_EQ(r.os.GetExitCodeProcess(process->get()).value_or(99), 0u);
  }
  info.file = "C:\\pkg\\absent.exe";
  EXPECT_TRUE(r.os.ShellExecuteExA(info));
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would open \"C:\\pkg\\setup.exe\" with the parameters \"/s C:\\Host\"\r\n"
            "What-if: would open \"C:\\pkg\\absent.exe\" with the parameters \"/s C:\\Host\" "
            "(no such file on this machine: the real start would fail)\r\n");
  r.ExpectMachineUntouched();
}

TEST(WhatIfPlatform, AnUpdaterStartCountsAsStartedAndEnded) {
  Rehearsal r;
  {
    ErrorOr<ProcessHandles> started =
        r.os.CreateProcessA("\"C:\\Host\\Nordane.exe\" /lang ja", false, 0, StartupInfo{});
    ASSERT_TRUE(started);
    EXPECT_EQ(r.os.WaitForSingleObject(started->process.get(), 100), win::kWaitObject0);
  }
  EXPECT_EQ(r.real.startup.stdoutBytes,
            "What-if: would start \"C:\\Host\\Nordane.exe\" /lang ja\r\n");
  r.ExpectMachineUntouched();
}

TEST(WhatIfPlatform, ReadsGoToTheRealMachine) {
  Rehearsal r;
  r.real.AddFile("C:\\pkg\\Ambrel.ini", "[Product]\r\nLocaleID=1041\r\n");
  EXPECT_EQ(r.os.GetPrivateProfileStringA("Product", "LocaleID", "x", 256, "C:\\pkg\\Ambrel.ini"),
            "1041");
  EXPECT_TRUE(r.os.PathFileExistsA("C:\\Host\\old.dat"));
  EXPECT_FALSE(r.os.PathFileExistsA("C:\\Host\\Prop\\d_1.sys"));
  EXPECT_EQ(r.os._access("C:\\Host\\Lang", 0).error(), win::kErrorFileNotFound);
  {
    ErrorOr<UniqueKernelHandle> file = r.os.CreateFileA("C:\\Host\\old.dat", win::kGenericRead,
                                                        win::kFileShareRead, win::kOpenExisting, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(r.os.GetFileInformationByHandle(file->get())->sizeLow, 3u);
  }
  EXPECT_TRUE(r.os.RegOpenKeyExA(RegRoot::kLocalMachine, "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}",
                                 0, win::kKeyRead));
  EXPECT_EQ(r.real.startup.stdoutBytes, "") << "reads are no steps of the plan";
  r.ExpectMachineUntouched();
}

}  // namespace
}  // namespace common

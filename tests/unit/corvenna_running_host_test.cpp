// A language pack on a host that runs: installed files in use replaced at
// the restart (/replaceatrestart), and a copy that fails undone (/transacted).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvenna/copy_transaction.h"
#include "corvenna/installer_driver.h"
#include "corvenna/restart_replacement.h"
#include "platform/win_constants.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"
#include "tests/unit/log_lines.h"

namespace corvenna {
namespace {

constexpr char kGuid[] = "{G}";
constexpr char kHost[] = "C:\\Tarnwick\\";
constexpr char kModel[] = "C:\\Tarnwick\\ja\\model.dat";
constexpr char kFont[] = "C:\\Tarnwick\\ja\\font.fnt";
constexpr char kLog[] = "C:\\logs\\c.log";
constexpr std::uint64_t kOld = 0x01D0000000000000ull;
constexpr std::uint64_t kPack = 0x01D5000000000000ull;

// A Japanese machine with an older install of the pack: ja\font.fnt and
// ja\model.dat to replace, ja\new\help.txt and top.txt to create.
struct Host {
  Host() {
    os.startup.moduleFileName = "C:\\pack\\Corvenna.exe";
    os.locale.systemLcid = 1041;
    fake::AddCorvennaStringTable(os);
    fake::HostEntry(os.registry, kGuid).InstallPath(kHost);
    os.AddProgram("C:\\Tarnwick\\Nordane.exe");
    os.AddFolder("C:\\logs");
    os.AddFile("C:\\pack\\Tessaly.ini",
               fake::IniText({{"ProductGUID", kGuid}, {"Nordane_Option", ""}, {"AddVEK", "0"}}));
    os.AddFile("C:\\pack\\SRC\\ja\\font.fnt", "pack font", kPack);
    os.AddFile("C:\\pack\\SRC\\ja\\model.dat", "pack model", kPack);
    os.AddFile("C:\\pack\\SRC\\ja\\new\\help.txt", "pack help", kPack);
    os.AddFile("C:\\pack\\SRC\\top.txt", "pack top", kPack).attributes =
        win::kFileAttributeReadonly;
    os.AddFile(kFont, "old font", kOld).attributes = win::kFileAttributeReadonly;
    os.AddFile(kModel, "old model", kOld).attributes = win::kFileAttributeHidden;
  }
  int Run(std::vector<std::string> switches) {
    std::vector<std::string> args = {"Corvenna.exe", "/log=" + std::string(kLog)};
    args.insert(args.end(), switches.begin(), switches.end());
    return RunInstaller(os, args);
  }
  // The host holds the file open for reading, sharing reads only.
  void HoldOpen(const std::string& path) {
    os.HoldOpen(path, win::kGenericRead, win::kFileShareRead);
  }
  std::string Content(const std::string& path) {
    const fake::FileEntry* entry = os.FindEntry(path);
    return entry == nullptr ? "<missing>" : entry->content;
  }
  std::vector<std::string> Log() { return fake::LogStatements(os, kLog); }
  std::string ResultLine() {
    const std::vector<std::string> lines = Log();
    return lines.empty() ? "" : lines.back();
  }
  // The install folder's tree: names, contents, attributes and times.
  std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> tree = fake::FileTree(os);
    for (auto it = tree.begin(); it != tree.end();)
      it = it->first.rfind("c:\\tarnwick", 0) != 0 ? tree.erase(it) : std::next(it);
    return tree;
  }

  fake::FakePlatform os;
};

// ---------------------------------------------------------------- /replaceatrestart

TEST(ReplaceAtRestart, AFileInUseWaitsForTheRestartAndTheRunEndsWith3010) {
  Host h;
  h.HoldOpen(kModel);
  EXPECT_EQ(h.Run({"/replaceatrestart"}), 3010);
  EXPECT_EQ(h.Content(kModel), "old model");
  EXPECT_EQ(h.Content(kFont), "pack font");
  const std::string temporary = RestartCopyName(kModel);
  EXPECT_EQ(h.Content(temporary), "pack model");
  EXPECT_EQ(h.os.FindEntry(temporary)->attributes,
            h.os.FindEntry("C:\\pack\\SRC\\ja\\model.dat")->attributes);
  const std::vector<platform::PendingRename> pending = h.os.PendingRenames();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].from, temporary);
  EXPECT_EQ(pending[0].to, kModel);
  EXPECT_TRUE(pending[0].replaceExisting);
  EXPECT_TRUE(fake::HasInOrder(h.Log(), {"Waiting for the restart: \"C:\\Tarnwick\\ja\\model.dat\"",
                                         "Result: exit=3010 name=Installed restart=yes"}));
  EXPECT_EQ(h.os.calls.Count(fake::Op::kCreateProcessA), 1u);  // the updater runs as always

  h.os.Restart();
  EXPECT_EQ(h.Content(kModel), "pack model");
  EXPECT_EQ(h.os.FindEntry(temporary), nullptr);
  EXPECT_TRUE(h.os.PendingRenames().empty());
}

TEST(ReplaceAtRestart, RestartExitCodeNamesTheCode) {
  Host h;
  h.HoldOpen(kModel);
  EXPECT_EQ(h.Run({"/replaceatrestart", "/restartexitcode=1"}), 1);
}

TEST(ReplaceAtRestart, ThreeRunsBeforeTheRestartLeaveOneMoveAndOneCopyPerFile) {
  Host h;
  h.HoldOpen(kModel);
  h.HoldOpen(kFont);
  for (int run = 0; run < 3; ++run)
    EXPECT_EQ(h.Run({"/replaceatrestart"}), 3010);
  EXPECT_EQ(h.os.PendingRenames().size(), 2u);
  int temporaries = 0;
  for (const auto& [key, entry] : h.os.files.entries)
    temporaries += entry.name.find(".Corvenna-restart") != std::string::npos ? 1 : 0;
  EXPECT_EQ(temporaries, 2);
}

TEST(ReplaceAtRestart, AFileNoLongerInUseIsReplacedAtOnceAndItsMoveWithdrawn) {
  Host h;
  h.os.registry.SetValue(
      platform::kSessionManagerKey, platform::kPendingRenamesValue, win::kRegMultiSz,
      platform::PendingRenamesBytes({{"C:\\other\\a.tmp", "C:\\other\\a", true}}));
  h.HoldOpen(kModel);
  ASSERT_EQ(h.Run({"/replaceatrestart"}), 3010);
  h.os.FindEntry(kModel)->otherProcesses.clear();
  EXPECT_EQ(h.Run({"/replaceatrestart"}), 0);
  EXPECT_EQ(h.Content(kModel), "pack model");
  EXPECT_EQ(h.os.FindEntry(RestartCopyName(kModel)), nullptr);
  // Another program's move stays.
  const std::vector<platform::PendingRename> pending = h.os.PendingRenames();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].from, "C:\\other\\a.tmp");
}

TEST(ReplaceAtRestart, WithoutAdministratorRightsTheFileIsAFailedCopy) {
  Host h;
  h.os.files.administrator = false;
  h.HoldOpen(kModel);
  EXPECT_EQ(h.Run({"/replaceatrestart"}), FileCopyFailed);
  EXPECT_EQ(h.os.FindEntry(RestartCopyName(kModel)), nullptr);
  EXPECT_TRUE(h.os.PendingRenames().empty());
  EXPECT_NE(h.ResultLine().find("without administrator rights: error 5"), std::string::npos)
      << h.ResultLine();
}

TEST(ReplaceAtRestart, WithoutTheSwitchTheCauseNamesTheFileInUse) {
  Host h;
  h.HoldOpen(kModel);
  EXPECT_EQ(h.Run({}), FileCopyFailed);
  EXPECT_TRUE(h.os.PendingRenames().empty());
  // The cause as the result line writes it: quotation marks and backslashes
  // escaped.
  EXPECT_NE(h.ResultLine().find("\\\"C:\\\\Tarnwick\\\\ja\\\\model.dat\\\" is in use by another "
                                "program, error 32"),
            std::string::npos)
      << h.ResultLine();
}

TEST(ReplaceAtRestart, WhatIfForeseesTheWaitingFile) {
  Host h;
  h.HoldOpen(kModel);
  const auto before = h.Tree();
  EXPECT_EQ(h.Run({"/replaceatrestart", "/whatif"}), 3010);
  EXPECT_EQ(h.Tree(), before);
  EXPECT_TRUE(h.os.PendingRenames().empty());
  EXPECT_NE(h.ResultLine().find("restart=yes"), std::string::npos) << h.ResultLine();

  Host without;
  without.HoldOpen(kModel);
  EXPECT_EQ(without.Run({"/whatif"}), FileCopyFailed);
  EXPECT_NE(without.ResultLine().find("model.dat\\\" is in use"), std::string::npos);
}

// ---------------------------------------------------------------- /transacted

// Each way a copy fails midway, over the older install.
struct Failure {
  const char* name;
  std::function<void(Host&)> arrange;
  InstallerResult result;
};

class Transacted : public testing::TestWithParam<Failure> {};

TEST_P(Transacted, AFailureMidwayLeavesTheInstallAsItWas) {
  Host h;
  GetParam().arrange(h);
  const auto before = h.Tree();
  EXPECT_EQ(h.Run({"/transacted"}), GetParam().result);
  EXPECT_EQ(h.Tree(), before);
  EXPECT_NE(h.ResultLine().find("the update was undone after the failure of"), std::string::npos)
      << h.ResultLine();
  EXPECT_EQ(h.os.calls.Count(fake::Op::kCreateProcessA), 0u);  // no updater
  EXPECT_TRUE(h.os.AllHandlesClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Transacted,
    testing::Values(
        // Files: ja\font.fnt, ja\model.dat, ja\new\help.txt, then top.txt.
        Failure{"DiskFullAtTheLastFile",
                [](Host& h) { h.os.FailAfter(fake::Op::kCopyFileA, 3, 1, win::kErrorDiskFull); },
                FileCopyFailed},
        Failure{"DiskFullAtTheSecondFile",
                [](Host& h) { h.os.FailAfter(fake::Op::kCopyFileA, 1, 1, win::kErrorDiskFull); },
                FileCopyFailed},
        Failure{"AFileLockedAgainstWriting",
                [](Host& h) { h.os.HoldOpen(kModel, win::kGenericRead, win::kFileShareRead); },
                FileCopyFailed},
        // The pack's files are read-only (a CD, a read-only share), so are
        // their copies: the undo clears the attribute before it puts the
        // old files back over them.
        Failure{"ReadOnlyPackFilesAndDiskFullAtTheLastFile",
                [](Host& h) {
                  for (const char* file : {"ja\\font.fnt", "ja\\model.dat", "ja\\new\\help.txt"})
                    h.os.FindEntry(std::string("C:\\pack\\SRC\\") + file)->attributes =
                        win::kFileAttributeReadonly;
                  h.os.FailAfter(fake::Op::kCopyFileA, 3, 1, win::kErrorDiskFull);
                },
                FileCopyFailed},
        Failure{"AFolderNotCreated",
                [](Host& h) {  // The undo folder, its files\ and files\ja come first.
                  h.os.FailAfter(fake::Op::kMkdir, 3, 1, win::kErrorDiskFull);
                },
                FolderCreationFailed}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

TEST(TransactedCopy, SuccessRemovesTheFilesMovedAside) {
  Host h;
  EXPECT_EQ(h.Run({"/transacted"}), 0) << h.Content(kLog);
  EXPECT_EQ(h.Content(kModel), "pack model");
  EXPECT_EQ(h.Content("C:\\Tarnwick\\ja\\new\\help.txt"), "pack help");
  EXPECT_EQ(h.os.FindEntry(std::string(kHost) + kUndoFolderName), nullptr);
  EXPECT_EQ(h.os.calls.Count(fake::Op::kCreateProcessA), 1u);
}

// A host that holds an installed file sharing reads and writes but not
// delete: the plain copy writes through the share, the transacted one cannot
// move the file aside first, so the success becomes 4 and nothing changes.
TEST(TransactedCopy, AFileHeldWithoutDeleteShareFailsOnlyTheTransactedCopy) {
  for (const bool transacted : {false, true}) {
    SCOPED_TRACE(transacted);
    Host h;
    h.os.HoldOpen(kModel, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite);
    const auto before = h.Tree();
    EXPECT_EQ(
        h.Run(transacted ? std::vector<std::string>{"/transacted"} : std::vector<std::string>{}),
        transacted ? FileCopyFailed : Installed);
    if (transacted)
      EXPECT_EQ(h.Tree(), before);
    else
      EXPECT_EQ(h.Content(kModel), "pack model");
  }
}

TEST(TransactedCopy, WithBothSwitchesAWaitingFileCountsAsCopied) {
  Host h;
  h.HoldOpen(kModel);
  EXPECT_EQ(h.Run({"/transacted", "/replaceatrestart"}), 3010);
  EXPECT_EQ(h.Content(RestartCopyName(kModel)), "pack model");
  EXPECT_EQ(h.Content(kFont), "pack font");
  EXPECT_EQ(h.os.PendingRenames().size(), 1u);
}

TEST(TransactedCopy, WithBothSwitchesAnUndoWithdrawsTheWaitingFile) {
  Host h;
  h.HoldOpen(kModel);
  h.os.FailAfter(fake::Op::kCopyFileA, 3, 1, win::kErrorDiskFull);
  const auto before = h.Tree();
  EXPECT_EQ(h.Run({"/transacted", "/replaceatrestart"}), FileCopyFailed);
  EXPECT_EQ(h.Tree(), before);
  EXPECT_TRUE(h.os.PendingRenames().empty());
}

// The plan of a transacted update counts what would differ afterwards, not
// the moves aside and their removal.
TEST(TransactedCopy, WhatIfCountsTheFilesThatWouldChange) {
  const auto changes = [](Host& h, const std::vector<std::string>& switches) {
    h.os.startup.stdoutBytes.clear();
    std::vector<std::string> args = switches;
    args.push_back("/whatif");
    EXPECT_EQ(h.Run(args), 0);
    const std::string& out = h.os.startup.stdoutBytes;
    const std::size_t at = out.rfind(" changes=");
    return at == std::string::npos ? std::string("none")
                                   : out.substr(at + 9, out.find(' ', at + 9) - at - 9);
  };
  Host h;
  // Two files replaced, a folder and two files created.
  EXPECT_EQ(changes(h, {"/transacted"}), changes(h, {}));
  EXPECT_EQ(changes(h, {}), "5");
  ASSERT_EQ(h.Run({"/transacted"}), 0);
  // In place: the copies carry the same sizes and times.
  EXPECT_EQ(changes(h, {"/transacted"}), "0") << h.os.startup.stdoutBytes;
}

// Every call of a transacted update failed in turn: a copy that fails
// leaves the old install, unless even the undo failed, which the run says;
// what a run leaves of its transaction the marker points the next run to,
// which puts it right.
TEST(TransactedCopy, EveryCallFailedInTurnLeavesTheOldInstallOrTheNext) {
  std::uint64_t calls = 0;
  std::map<std::string, std::string> installed;
  {
    Host h;
    ASSERT_EQ(h.Run({"/transacted"}), 0);
    calls = h.os.CallCount();
    installed = h.Tree();
  }
  const std::string undoFolder = std::string(kHost) + kUndoFolderName;
  const std::string marker = std::string(kHost) + "Corvenna.copying";
  for (std::uint64_t failing = 1; failing <= calls; ++failing) {
    SCOPED_TRACE("call " + std::to_string(failing) + " failed");
    Host h;
    const auto before = h.Tree();
    h.os.FailCall(failing, win::kErrorDiskFull);
    const int result = h.Run({"/transacted"});
    const std::string line = h.ResultLine();
    EXPECT_TRUE(h.os.AllHandlesClosed());
    if (h.os.FindEntry(undoFolder) != nullptr) {
      EXPECT_NE(h.os.FindEntry(marker), nullptr) << line;
    }
    if ((result == FileCopyFailed || result == FolderCreationFailed) &&
        line.find("could not be undone fully") == std::string::npos) {
      auto withoutMarker = h.Tree();
      withoutMarker.erase("c:\\tarnwick\\corvenna.copying");
      EXPECT_EQ(withoutMarker, before) << line;
    }
    h.os.ClearFailures();
    EXPECT_EQ(h.Run({"/transacted"}), 0);
    EXPECT_EQ(h.Tree(), installed);
  }
}

// A kill at a call: the process ends there, its handles closed by the system.
struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

// Before the journal is gone the next run undoes the killed one; after, the
// copy stood and only the removal of what was moved aside is finished.
TEST(TransactedCopy, AKilledRunIsUndoneByTheNextAtEveryPoint) {
  std::uint64_t calls = 0;
  std::map<std::string, std::string> installed;
  {
    Host h;
    h.Run({"/transacted"});
    calls = h.os.CallCount();
    installed = h.Tree();
  }
  const std::string undoFolder = std::string(kHost) + kUndoFolderName;
  int undone = 0;
  for (std::uint64_t killAt = 1; killAt <= calls; ++killAt) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    Host h;
    const auto before = h.Tree();
    std::uint64_t seen = 0;
    bool killed = false;
    // A close runs in a destructor: the kill comes at the next call.
    h.os.beforeCall = [&](const std::string& operation) {
      if (++seen >= killAt && !killed && operation.find("Close") == std::string::npos) {
        killed = true;
        throw Killed();
      }
    };
    try {
      h.Run({"/transacted"});
    } catch (const Killed&) {
    }
    h.os.beforeCall = nullptr;
    if (h.os.FindEntry(undoFolder) == nullptr)
      continue;
    const bool journal = h.os.FindEntry(undoFolder + "\\created") != nullptr;
    // The next run, without the switch and with nothing more to copy.
    h.os.Remove("C:\\pack\\SRC");
    EXPECT_EQ(h.Run({}), 0);
    EXPECT_EQ(h.os.FindEntry(undoFolder), nullptr);
    if (journal) {
      ++undone;
      EXPECT_EQ(h.Tree(), before);
      EXPECT_TRUE(fake::HasInOrder(
          h.Log(), {"A transacted copy was cut short", "The copy that was cut short is undone"}));
    } else {
      const auto after = h.Tree();
      EXPECT_TRUE(after == before || after == installed);
    }
  }
  EXPECT_GT(undone, 10);
}

}  // namespace
}  // namespace corvenna

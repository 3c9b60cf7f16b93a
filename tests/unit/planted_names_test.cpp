// Names planted where Ambrel and Corvenna write, on the model: the Windows
// forms of links that Wine cannot show (a reparse point opened as itself, a
// junction), links as Wine shows them (followed, with another final path),
// hard links, and waits for another run that end.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "ambrel/driver_deployment.h"
#include "corvenna/model_tree_copy.h"
#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace {

constexpr char kGuid[] = "{G}";
const std::string kKey =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;
constexpr std::uint64_t kTime = 0x01D5A1B2C3D4E5F6ull;
constexpr char kProp[] = "C:\\Apps\\Host\\Prop";
constexpr char kLock[] = "C:\\Apps\\Host\\Prop\\drv.lck";
constexpr char kVictim[] = "C:\\Windows\\System32\\victim.dll";

enum class Planted {
  kReparsePoint,  // a Windows link opened as itself
  kFollowedLink,  // a link the open follows, as Wine shows a Unix link
  kHardLink,      // one of two names of the same data
  kFolder,
};

struct PlantedCase {
  const char* name;
  Planted planted;
  const char* cause;  // what the log's cause says of it
};

const PlantedCase kPlanted[] = {
    {"reparse point", Planted::kReparsePoint, "a reparse point"},
    {"followed link", Planted::kFollowedLink, "a link to \"C:\\Windows\\System32\\victim.dll\""},
    {"hard link", Planted::kHardLink, "one of 2 hard links"},
    {"folder", Planted::kFolder, "it is a folder"},
};

void Plant(fake::FakePlatform& os, const std::string& path, Planted planted) {
  if (planted == Planted::kFolder) {
    os.AddFolder(path);
    return;
  }
  fake::FileEntry& entry = os.AddFile(path, "victim's bytes", kTime);
  if (planted == Planted::kReparsePoint)
    entry.attributes |= win::kFileAttributeReparsePoint;
  if (planted == Planted::kFollowedLink)
    entry.linkTarget = kVictim;
  if (planted == Planted::kHardLink)
    entry.links = 2;
}

// What a planted name must still be, byte for byte.
void ExpectUntouched(fake::FakePlatform& os, const std::string& path, Planted planted) {
  const fake::FileEntry* entry = os.FindEntry(path);
  ASSERT_NE(entry, nullptr) << "nothing is deleted through it";
  if (planted == Planted::kFolder) {
    EXPECT_TRUE(entry->folder);
  } else {
    EXPECT_EQ(entry->content, "victim's bytes");
    EXPECT_EQ(entry->lastWriteTime, kTime);
  }
  EXPECT_EQ(os.calls.Count(fake::Op::kDeleteFileA, fake::Calls::kSucceeded), 0u);
}

std::uint64_t Slept(const fake::FakePlatform& os) {
  const std::vector<std::uint32_t> sleeps = os.calls.Each<fake::arg::Sleep::milliseconds>();
  return std::accumulate(sleeps.begin(), sleeps.end(), std::uint64_t{0});
}

class AmbrelPlanted : public testing::Test {
 protected:
  void SetUp() override {
    os.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    os.AddFolder(kProp);
    os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  }
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  bool Deploy(std::uint32_t lockWaitSeconds = run::kDefaultLockWaitSeconds) {
    ambrel::SetupDefinition definition;
    definition.ProductGUID = kGuid;
    return ambrel::DeployDriverFile(os, "C:\\pkg\\", definition, log, lockWaitSeconds);
  }
  fake::FakePlatform os;
  run::RunLog log{os};
};

TEST_F(AmbrelPlanted, ALockNameTakenByAnythingButAPlainFileFailsBeforeTheCopy) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(c.name);
    os.Remove(kLock);
    os.calls.Clear();
    Plant(os, kLock, c.planted);
    EXPECT_FALSE(Deploy());
    EXPECT_NE(log.cause().find("drv.lck"), std::string::npos) << log.cause();
    EXPECT_NE(log.cause().find(c.cause), std::string::npos) << log.cause();
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
    EXPECT_EQ(std::count(os.journal.begin(), os.journal.end(), "SetFileDispositionInfo"), 0);
    ExpectUntouched(os, kLock, c.planted);
  }
}

TEST_F(AmbrelPlanted, ATemporaryNameTakenByAnythingButAPlainFileMovesOnToTheNextNumber) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(c.name);
    const std::string temporary = std::string(kProp) + "\\drv_1.tmp";
    os.Remove(temporary);
    os.Remove(std::string(kProp) + "\\drv_2.sys");
    Plant(os, temporary, c.planted);
    EXPECT_TRUE(Deploy());
    EXPECT_EQ(os.FindEntry(std::string(kProp) + "\\drv_1.sys"), nullptr);
    ASSERT_NE(os.FindEntry(std::string(kProp) + "\\drv_2.sys"), nullptr);
    EXPECT_EQ(os.FindEntry(std::string(kProp) + "\\drv_2.sys")->content, "driver");
    ExpectUntouched(os, temporary, c.planted);
  }
}

TEST_F(AmbrelPlanted, AJunctionForPropIsRefused) {
  os.FindEntry(kProp)->attributes |= win::kFileAttributeReparsePoint;
  EXPECT_FALSE(Deploy());
  EXPECT_NE(log.cause().find("link or a junction"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(os.calls.Count(fake::Op::kCreateFileA), 0u) << "not even the lock is made there";
}

TEST_F(AmbrelPlanted, AnotherRunsLockIsWaitedForFiveMinutesByDefault) {
  os.AddFile(kLock);
  os.HoldOpen(kLock, win::kGenericRead | win::kGenericWrite, 0);
  EXPECT_FALSE(Deploy());
  EXPECT_EQ(Slept(os), 300'000u);
  EXPECT_NE(log.cause().find(kLock), std::string::npos) << log.cause();
  EXPECT_NE(log.cause().find("300.0 seconds"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  ASSERT_NE(os.FindEntry(kLock), nullptr);
}

TEST_F(AmbrelPlanted, NoWaitAtAllWithZeroSeconds) {
  os.AddFile(kLock);
  os.HoldOpen(kLock, win::kGenericRead | win::kGenericWrite, 0);
  EXPECT_FALSE(Deploy(0));
  EXPECT_EQ(os.calls.Count(fake::Op::kSleep), 0u);
  EXPECT_NE(log.cause().find("0.0 seconds"), std::string::npos) << log.cause();
}

TEST_F(AmbrelPlanted, StaleTemporaryFilesOfTheSameNameGoUnderTheLock) {
  for (const char* name : {"drv_1.tmp", "drv_9.tmp", "DRV_10.TMP"})
    os.AddFile(std::string(kProp) + "\\" + name, "cut", kTime);
  for (const char* name : {"drv_x.tmp", "drv_.tmp", "drv2_1.tmp"})
    os.AddFile(std::string(kProp) + "\\" + name, "not ours", kTime);
  Plant(os, std::string(kProp) + "\\drv_5.tmp", Planted::kFollowedLink);
  EXPECT_TRUE(Deploy());
  std::vector<std::string> left;
  for (const auto& [key, entry] : os.files.entries) {
    if (key.rfind("c:\\apps\\host\\prop\\", 0) == 0)
      left.push_back(entry.name);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"drv2_1.tmp", "drv_.tmp", "drv_1.sys", "drv_5.tmp",
                                            "drv_x.tmp"}));
}

// ---------------------------------------------------------------- Corvenna

constexpr char kSrc[] = "C:\\pack\\SRC";
constexpr char kHost[] = "C:\\Tarnwick";
constexpr char kMarker[] = "C:\\Tarnwick\\Corvenna.copying";
constexpr std::uint64_t kOld = 0x01D0000000000000ull;
constexpr std::uint64_t kNew = 0x01D9000000000000ull;

class CorvennaPlanted : public testing::Test {
 protected:
  void SetUp() override {
    os.AddFolder(kHost);
    os.AddFile(std::string(kSrc) + "\\a.mdl", "pack", kOld);
  }
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  corvenna::InstallerResult Copy(std::uint32_t lockWaitSeconds = run::kDefaultLockWaitSeconds) {
    corvenna::CopySwitches switches;
    switches.lockWaitSeconds = lockWaitSeconds;
    return corvenna::ModelTreeCopy(os, kSrc, kHost, log, switches).Run();
  }
  fake::FakePlatform os;
  run::RunLog log{os};
};

TEST_F(CorvennaPlanted, AMarkerNameTakenByAnythingButAPlainFileFailsBeforeTheFirstCopy) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(c.name);
    os.Remove(kMarker);
    Plant(os, kMarker, c.planted);
    EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
    EXPECT_NE(log.cause().find("Corvenna.copying"), std::string::npos) << log.cause();
    EXPECT_NE(log.cause().find(c.cause), std::string::npos) << log.cause();
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
    ExpectUntouched(os, kMarker, c.planted);
  }
}

TEST_F(CorvennaPlanted, AJunctionInTheInstallFolderIsNotWrittenInto) {
  os.AddFile(std::string(kSrc) + "\\sub\\b.mdl", "pack b", kOld);
  os.AddFile(std::string(kSrc) + "\\z.mdl", "pack z", kOld);
  os.AddFolder(std::string(kHost) + "\\sub").attributes |= win::kFileAttributeReparsePoint;
  EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
  EXPECT_NE(log.cause().find("sub"), std::string::npos) << log.cause();
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\sub\\b.mdl"), nullptr);
  // The rest of the install folder is copied, as after any failed copy.
  EXPECT_NE(os.FindEntry(std::string(kHost) + "\\z.mdl"), nullptr);
  EXPECT_EQ(os.FindEntry(kMarker), nullptr);
}

TEST_F(CorvennaPlanted, AJunctionForTheInstallFolderIsRefused) {
  os.FindEntry(kHost)->attributes |= win::kFileAttributeReparsePoint;
  EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(os.calls.Count(fake::Op::kCreateFileA), 0u) << "no marker is made there";
}

TEST_F(CorvennaPlanted, TheMarkerHoldsTheStartOfItsRun) {
  os.files.clock = kNew;
  // The copy is cut: the marker stays, as a kill leaves it.
  os.FailAlways(fake::Op::kSetFileDispositionInfo);
  EXPECT_EQ(Copy(), corvenna::Installed);
  os.ClearFailures();
  ASSERT_NE(os.FindEntry(kMarker), nullptr);
  EXPECT_EQ(os.FindEntry(kMarker)->content, std::to_string(kNew));
}

TEST_F(CorvennaPlanted, AReadOnlyMarkerOfACutCopyIsTakenOverAndRemoved) {
  os.files.clock = kNew + 1000;
  os.AddFile(kMarker, std::to_string(kNew), kOld).attributes |=
      win::kFileAttributeReadonly | win::kFileAttributeHidden;
  // Cut in the middle by the copy the marker tells of.
  os.AddFile(std::string(kHost) + "\\a.mdl", "pa", kNew + 10);
  EXPECT_EQ(Copy(), corvenna::Installed);
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\a.mdl")->content, "pack");
  EXPECT_EQ(os.FindEntry(kMarker), nullptr);
}

TEST_F(CorvennaPlanted, AMarkerOfNoTimeOrALaterOneIsRemovedAndNoCopyCountsAsCut) {
  os.files.clock = kNew;
  for (const std::string& content :
       {std::string(), std::string("garbage"), std::to_string(kNew + 1), std::string("0")}) {
    SCOPED_TRACE(content);
    os.AddFile(kMarker, content, kOld).attributes |= win::kFileAttributeReadonly;
    os.AddFile(std::string(kHost) + "\\a.mdl", "mine", kOld + 10);
    EXPECT_EQ(Copy(), corvenna::Installed);
    EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\a.mdl")->content, "mine") << "newer, kept";
    EXPECT_EQ(os.FindEntry(kMarker), nullptr);
  }
}

TEST_F(CorvennaPlanted, AnotherRunsMarkerIsWaitedForAsLongAsAsked) {
  os.AddFile(kMarker, std::to_string(kOld), kOld);
  os.HoldOpen(kMarker, win::kGenericRead | win::kGenericWrite, 0);
  EXPECT_EQ(Copy(30), corvenna::FileCopyFailed);
  EXPECT_EQ(Slept(os), 30'000u);
  EXPECT_NE(log.cause().find("30.0 seconds"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
}

}  // namespace

#include "ambrel/driver_deployment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace ambrel {
namespace {

constexpr char kGuid[] = "{G}";
const std::string kKey = fake::HostKey(kGuid);
constexpr std::uint64_t kTime = 0x01D5A1B2C3D4E5F6ull;
constexpr char kProp[] = "C:\\Apps\\Host\\Prop\\";

// Ambrel in C:\pkg\, the host in C:\Apps\Host with its folder Prop.
class DeployTest : public testing::Test {
 protected:
  void SetUp() override {
    os.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    os.AddFolder("C:\\Apps\\Host\\Prop");
  }
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  bool Deploy(const std::string& moduleDirectory = "C:\\pkg\\") {
    SetupDefinition definition;
    definition.ProductGUID = kGuid;
    return DeployDriverFile(os, moduleDirectory, definition);
  }
  // The numbered names the driver file was moved to.
  std::vector<std::string> Destinations() const {
    return os.calls.Each<fake::arg::MoveFileExA::newName>(fake::Calls::kSucceeded);
  }
  // Whatever stays in Prop besides the numbered driver files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const auto& [key, entry] : os.files.entries) {
      if (key.rfind("c:\\apps\\host\\prop\\", 0) == 0 &&
          !fake::WildcardMatch(os.locale.codePage, "*.sys", entry.name)) {
        left.push_back(entry.path);
      }
    }
    return left;
  }
  bool SamePath(const std::string& a, const std::string& b) const {
    return fake::PathKey(os.locale.codePage, a) == fake::PathKey(os.locale.codePage, b);
  }
  fake::FakePlatform os;
};

TEST_F(DeployTest, CopiesUnderATemporaryNameThenMovesToTheFirstNumber) {
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  EXPECT_TRUE(Deploy());
  // The second search looks for temporary files that killed runs left.
  EXPECT_EQ(
      (os.calls
           .Each<fake::arg::FindFirstFileA::pattern, fake::arg::FindFirstFileNoBestFit::pattern>()),
      (std::vector<std::string>{"C:\\pkg\\*.sys", "C:\\Apps\\Host\\Prop\\drv_*.tmp"}));
  // The copy never carries a .sys name, and its name is no longer than the
  // numbered one, so it fits wherever that does.
  ASSERT_EQ(os.calls.Count(fake::Op::kCopyFileA), 1u);
  EXPECT_TRUE(SamePath(os.calls.Each<fake::arg::CopyFileA::source>()[0], "C:\\pkg\\drv.sys"));
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::destination>()[0],
            "C:\\Apps\\Host\\Prop\\drv_1.tmp");
  ASSERT_EQ(os.calls.Count(fake::Op::kMoveFileExA, fake::Calls::kSucceeded), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::MoveFileExA::existing>(fake::Calls::kSucceeded)[0],
            "C:\\Apps\\Host\\Prop\\drv_1.tmp");
  EXPECT_EQ(os.calls.Each<fake::arg::MoveFileExA::newName>(fake::Calls::kSucceeded)[0],
            "C:\\Apps\\Host\\Prop\\drv_1.sys");
  const fake::FileEntry* copy = os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->content, "driver");
  EXPECT_EQ(copy->lastWriteTime, kTime);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DeployTest, ANameThatAppearsBeforeTheMoveIsNeverOverwritten) {
  struct Case {
    const char* name;
    std::string theirs;
    std::vector<std::string> deployed;
  } cases[] = {
      // The same driver file, copied by someone else meanwhile: deployed.
      {"same bytes", "driver", {}},
      // Another file: the next number.
      {"other bytes", "DRIVER", {kProp + std::string("drv_2.sys")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.Remove("C:\\Apps\\Host\\Prop");
    os.AddFolder("C:\\Apps\\Host\\Prop");
    os.calls.Clear();
    os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
    os.beforeCall = [this, &c](const std::string& operation) {
      if (operation == "MoveFileExA" && !os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys"))
        os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.sys", c.theirs, kTime + 1);
    };
    EXPECT_TRUE(Deploy());
    os.beforeCall = nullptr;
    EXPECT_EQ(os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys")->content, c.theirs);
    EXPECT_EQ(Destinations(), c.deployed);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A run killed in the middle of the copy leaves only its temporary file,
// never a cut drv_N.sys; the next run writes the temporary file anew.
TEST_F(DeployTest, TheTemporaryFileOfAKilledRunIsWrittenAnewAndGoes) {
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.tmp", "dri", kTime + 99);
  EXPECT_TRUE(Deploy());
  EXPECT_EQ(Destinations(), std::vector<std::string>{kProp + std::string("drv_1.sys")});
  EXPECT_EQ(os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys")->content, "driver");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DeployTest, AFailedCopyOrMoveRemovesTheTemporaryFile) {
  for (const fake::Op failing : {fake::Op::kCopyFileA, fake::Op::kMoveFileExA}) {
    SCOPED_TRACE(fake::OperationName(failing));
    os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
    // A copy that fails may leave what it had written.
    os.beforeCall = [this, failing](const std::string& operation) {
      if (operation == "CopyFileA" && failing == fake::Op::kCopyFileA)
        os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.tmp", "dri");
    };
    os.FailNext(failing);
    EXPECT_FALSE(Deploy());
    os.beforeCall = nullptr;
    EXPECT_EQ(os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys"), nullptr);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// Runs of the same package at once take turns: the second finds the first's
// copy whole and the same.
TEST_F(DeployTest, AnotherRunHoldingTheLockIsWaitedFor) {
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  const std::string lock = "C:\\Apps\\Host\\Prop\\drv.lck";
  os.AddFile(lock);
  os.HoldOpen(lock, win::kGenericRead | win::kGenericWrite, 0);
  os.beforeCall = [this, lock](const std::string& operation) {
    if (operation == "Sleep" && os.calls.Count(fake::Op::kSleep) == 3) {
      // The other run has deployed and ends.
      os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.sys", "driver", kTime);
      os.Remove(lock);
    }
  };
  EXPECT_TRUE(Deploy());
  EXPECT_EQ(os.calls.Count(fake::Op::kSleep), 3u);
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  // The lock is held without sharing and made to go when closed (also when
  // a run is killed), through the handle once it is known to be no link.
  bool heldExclusively = false;
  for (const auto& [path, access, share, disposition, flags] :
       os.calls.Of<fake::Op::kCreateFileA>()) {
    if (path == lock)
      heldExclusively = share == 0 && (flags & win::kFileFlagDeleteOnClose) == 0;
  }
  EXPECT_TRUE(heldExclusively);
  EXPECT_EQ(std::count(os.journal.begin(), os.journal.end(), "SetFileDispositionInfo"), 1);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DeployTest, SecondRunFindsTheCopyTheSameAndCopiesNothing) {
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  EXPECT_TRUE(Deploy());
  EXPECT_TRUE(Deploy());
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 1u);
}

enum class Candidate {
  kSame,                      // same size and time
  kOtherSize,                 // one byte longer
  kOtherTime,                 // same contents, a later time: the same file
  kOtherBytesOtherTime,       // same size, other contents, a later time
  kOtherContentSameSizeTime,  // counts as the same: contents are not compared
  kFolder,                    // cannot be opened for reading
  kHeldByItsHost,             // a running host holds it open without sharing
  kOpenForReading,            // another program only reads it
};

struct NumberingCase {
  const char* name;
  std::vector<std::pair<int, Candidate>> existing;  // numbers in Prop
  std::optional<int> copiedTo;                      // nothing: no copy
  std::vector<int> notLookedAt;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NumberingCase& c, std::ostream* out) {
  *out << c.name;
}

class Numbering : public DeployTest, public testing::WithParamInterface<NumberingCase> {};

TEST_P(Numbering, TakesTheFirstFreeNumberUnlessAnEqualCopyComesFirst) {
  const NumberingCase& c = GetParam();
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  for (const auto& [number, kind] : c.existing) {
    const std::string path = kProp + std::string("drv_") + std::to_string(number) + ".sys";
    switch (kind) {
      case Candidate::kSame:
        os.AddFile(path, "driver", kTime);
        break;
      case Candidate::kOtherSize:
        os.AddFile(path, "driver!", kTime);
        break;
      case Candidate::kOtherTime:
        os.AddFile(path, "driver", kTime + 1);
        break;
      case Candidate::kOtherBytesOtherTime:
        os.AddFile(path, "DRIVER", kTime + 1);
        break;
      case Candidate::kOtherContentSameSizeTime:
        os.AddFile(path, "DRIVER", kTime);
        break;
      case Candidate::kFolder:
        os.AddFolder(path);
        break;
      case Candidate::kHeldByItsHost:
        os.AddFile(path, "driver", kTime);
        os.HoldOpen(path, win::kGenericRead | win::kGenericWrite, 0);
        break;
      case Candidate::kOpenForReading:
        os.AddFile(path, "driver", kTime);
        os.HoldOpen(path, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite);
        break;
    }
  }
  EXPECT_TRUE(Deploy());
  if (c.copiedTo) {
    EXPECT_EQ(Destinations(), std::vector<std::string>{kProp + std::string("drv_") +
                                                       std::to_string(*c.copiedTo) + ".sys"});
  } else {
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  }
  EXPECT_TRUE(Leftovers().empty());
  for (int number : c.notLookedAt) {
    const std::string path = kProp + std::string("drv_") + std::to_string(number) + ".sys";
    for (const std::string& queried : os.calls.Each<fake::arg::PathFileExistsA::path>())
      EXPECT_FALSE(SamePath(queried, path));
    for (const std::string& opened : os.calls.Each<fake::arg::CreateFileA::path>())
      EXPECT_FALSE(SamePath(opened, path));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    testing::Values(
        NumberingCase{"EmptyProp", {}, 1, {2}},
        NumberingCase{"EqualFirst", {{1, Candidate::kSame}}, std::nullopt, {2}},
        NumberingCase{"ChangedSize", {{1, Candidate::kOtherSize}}, 2, {3}},
        // A package copied afresh gives its files new times: still the same.
        NumberingCase{"ChangedTimeOnly", {{1, Candidate::kOtherTime}}, std::nullopt, {2}},
        NumberingCase{"ChangedBytesAndTime", {{1, Candidate::kOtherBytesOtherTime}}, 2, {3}},
        NumberingCase{
            "EqualSecond", {{1, Candidate::kOtherSize}, {2, Candidate::kSame}}, std::nullopt, {3}},
        NumberingCase{
            "GapIsFilled", {{1, Candidate::kOtherSize}, {3, Candidate::kOtherSize}}, 2, {3}},
        NumberingCase{
            "ContentsNotCompared", {{1, Candidate::kOtherContentSameSizeTime}}, std::nullopt, {2}},
        NumberingCase{"FolderCandidateDiffers", {{1, Candidate::kFolder}}, 2, {}},
        // Its size and time are read without reading its data: no copy
        // beside it on every run against a running host.
        NumberingCase{
            "HeldByItsHostIsTheSame", {{1, Candidate::kHeldByItsHost}}, std::nullopt, {2}},
        NumberingCase{"SharedReaderIsSame", {{1, Candidate::kOpenForReading}}, std::nullopt, {}}),
    [](const testing::TestParamInfo<NumberingCase>& info) { return info.param.name; });

TEST_F(DeployTest, TakesTheFirstSysFileOfTheListingAndSkipsFolders) {
  struct Case {
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::string destination;
  } cases[] = {
      {{{"b.sys", false}, {"a.sys", false}}, "b_1.sys"},
      {{{"a.sys", false}, {"b.sys", false}}, "a_1.sys"},
      {{{"x.sys", true}, {"drv.sys", false}}, "drv_1.sys"},
      {{{"DRV.SYS", false}}, "DRV_1.sys"},
      {{{"a.b.sys", false}}, "a.b_1.sys"},
      {{{"readme.txt", false}, {"drv.sys", false}}, "drv_1.sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    os.Remove("C:\\pkg");
    os.Remove("C:\\Apps\\Host\\Prop");
    os.AddFolder("C:\\Apps\\Host\\Prop");
    os.calls.Clear();
    os.files.listInCreationOrder = true;  // "first" is the listing's first
    for (const auto& [name, folder] : c.entries) {
      if (folder) {
        os.AddFolder("C:\\pkg\\" + name);
      } else {
        os.AddFile("C:\\pkg\\" + name, "x");
      }
    }
    EXPECT_TRUE(Deploy());
    EXPECT_EQ(Destinations(), std::vector<std::string>{kProp + c.destination});
  }
}

TEST_F(DeployTest, NothingToDeployIsSuccess) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> entries;
  } cases[] = {
      {"no sys file", {{"readme.txt", false}}},
      {"only folders", {{"x.sys", true}, {"y.sys", true}}},
      // A file named just ".sys" has no base name; the next one is not tried.
      {"empty base name", {{".sys", false}, {"drv.sys", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.Remove("C:\\pkg");
    os.AddFolder("C:\\pkg");
    for (const auto& [name, folder] : c.entries) {
      if (folder) {
        os.AddFolder("C:\\pkg\\" + name);
      } else {
        os.AddFile("C:\\pkg\\" + name, "x");
      }
    }
    EXPECT_TRUE(Deploy());
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  }
}

TEST_F(DeployTest, ListingThatBreaksOffBeforeTheDriverFileFails) {
  // The folder a.sys is listed first; the driver file would come next.
  os.AddFolder("C:\\pkg\\a.sys");
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  os.FailNext(fake::Op::kFindNextFileNoBestFit);
  EXPECT_FALSE(Deploy());
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
}

TEST_F(DeployTest, DriverFileNotInTheCodePageIsNotDeployed) {
  // Best fit would give the name of the file beside it.
  os.AddFile("C:\\pkg\\Adrv.sys", "look-alike", kTime).unicodeName =
      "\xC4\x80"
      "drv.sys";
  EXPECT_FALSE(Deploy());
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(os.calls.Count(fake::Op::kCreateFileA), 0u);
}

TEST_F(DeployTest, PatternOverThePathLimitIsNotSearched) {
  for (std::size_t folderLength : {253u, 254u}) {
    SCOPED_TRACE(folderLength);
    const std::string folder = "C:\\" + std::string(folderLength - 4, 'p') + "\\";
    ASSERT_EQ(folder.size(), folderLength);
    os.calls.Clear();
    os.AddFile(folder + "drv.sys", "x");
    EXPECT_TRUE(Deploy(folder));
    // The pattern is the folder, a backslash and "*.sys": 259 characters at most.
    const bool searched = folderLength + 6 <= 259;
    const auto patterns =
        os.calls
            .Each<fake::arg::FindFirstFileA::pattern, fake::arg::FindFirstFileNoBestFit::pattern>();
    EXPECT_EQ(std::count_if(patterns.begin(), patterns.end(),
                            [](const std::string& p) { return p.rfind("C:\\p", 0) == 0; }),
              searched ? 1 : 0);
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), searched ? 1u : 0u);
  }
}

TEST_F(DeployTest, FailedCopyFails) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
  } cases[] = {
      {"Prop missing", [](fake::FakePlatform& f) { f.Remove("C:\\Apps\\Host\\Prop"); }},
      {"copy refused", [](fake::FakePlatform& f) { f.FailNext(fake::Op::kCopyFileA); }},
      // No install folder: the candidates lie in \Prop on the current drive.
      {"no install folder", [](fake::FakePlatform& f) { f.registry.keys.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    fresh.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    fresh.AddFolder("C:\\Apps\\Host\\Prop");
    fresh.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
    c.arrange(fresh);
    SetupDefinition definition;
    definition.ProductGUID = kGuid;
    EXPECT_FALSE(DeployDriverFile(fresh, "C:\\pkg\\", definition));
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(DeployTest, NoInstallFolderPutsTheCandidatesBelowTheDriveRoot) {
  os.registry.keys.clear();
  os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  os.AddFolder("\\Prop");
  EXPECT_TRUE(Deploy());
  EXPECT_EQ(Destinations(), std::vector<std::string>{"\\Prop\\drv_1.sys"});
}

class IsSameFileTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }
  fake::FakePlatform os;
};

TEST_F(IsSameFileTest, ReadsSizesAndTimesWithoutDataAccessAndTheBytesForSharedReading) {
  os.AddFile("C:\\a.sys", "x", kTime);
  os.AddFile("C:\\b.sys", "x", kTime + 1);
  EXPECT_TRUE(IsSameFile(os, "C:\\a.sys", "C:\\b.sys"));
  const auto opens = os.calls.Of<fake::Op::kCreateFileA>();
  ASSERT_EQ(opens.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& [path, access, share, disposition, flags] = opens[i];
    EXPECT_EQ(path, i % 2 == 0 ? "C:\\a.sys" : "C:\\b.sys");
    EXPECT_EQ(access, i < 2 ? 0u : win::kGenericRead);
    EXPECT_EQ(share, i < 2 ? win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete
                           : win::kFileShareRead);
    EXPECT_EQ(disposition, win::kOpenExisting);
    EXPECT_EQ(flags, win::kFileAttributeNormal);
  }
}

TEST_F(IsSameFileTest, SameSizeAndTheSameTimeOrTheSameBytes) {
  struct Case {
    const char* name;
    std::uint64_t size, time;
    std::string bytes;
    bool same;
  } cases[] = {
      {"equal", 5, kTime, "12345", true},
      {"size high word", 5 + (1ull << 32), kTime, "12345", false},
      {"size low word", 6, kTime, "12345", false},
      // Another time, the same bytes: a fresh copy of the same file.
      {"time high word, same bytes", 5, kTime + (1ull << 32), "12345", true},
      {"time low word, same bytes", 5, kTime + 1, "12345", true},
      {"time low word, other bytes", 5, kTime + 1, "12346", false},
      // The bytes are read only where the sizes are equal; with equal
      // times they are not read at all.
      {"same time, other bytes", 5, kTime, "54321", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.AddFile("C:\\a.sys", "12345", kTime);
    fake::FileEntry& other = os.AddFile("C:\\b.sys", c.bytes, c.time);
    other.size = c.size;
    EXPECT_EQ(IsSameFile(os, "C:\\a.sys", "C:\\b.sys"), c.same);
  }
}

TEST_F(IsSameFileTest, BytesAreComparedBeyondTheFirstChunk) {
  constexpr std::size_t kDiffersAt = std::size_t{150} * 1024;  // beyond the first 64 KB read
  std::string big(std::size_t{200} * 1024, 'x');
  os.AddFile("C:\\a.sys", big, kTime);
  big[kDiffersAt] = 'y';
  os.AddFile("C:\\b.sys", big, kTime + 1);
  EXPECT_FALSE(IsSameFile(os, "C:\\a.sys", "C:\\b.sys"));
  os.FindEntry("C:\\b.sys")->content[kDiffersAt] = 'x';
  EXPECT_TRUE(IsSameFile(os, "C:\\a.sys", "C:\\b.sys"));
  // A read that fails is no proof of sameness.
  os.FailNext(fake::Op::kReadFile);
  EXPECT_FALSE(IsSameFile(os, "C:\\a.sys", "C:\\b.sys"));
}

TEST_F(IsSameFileTest, AnythingUnreadableIsNotTheSame) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
    std::size_t opens;  // CreateFileA calls expected
  } cases[] = {
      {"source missing", [](fake::FakePlatform& f) { f.Remove("C:\\a.sys"); }, 0},
      {"destination missing", [](fake::FakePlatform& f) { f.Remove("C:\\b.sys"); }, 0},
      // Locked files of other times: their bytes cannot be compared.
      {"source locked",
       [](fake::FakePlatform& f) {
         f.FindEntry("C:\\b.sys")->lastWriteTime = kTime + 1;
         f.HoldOpen("C:\\a.sys", win::kGenericWrite, 0);
       },
       3},
      {"destination locked",
       [](fake::FakePlatform& f) {
         f.FindEntry("C:\\b.sys")->lastWriteTime = kTime + 1;
         f.HoldOpen("C:\\b.sys", win::kGenericWrite, 0);
       },
       4},
      {"first information unreadable",
       [](fake::FakePlatform& f) { f.FailNext(fake::Op::kGetFileInformationByHandle); }, 2},
      {"second information unreadable",
       [](fake::FakePlatform& f) { f.FailAfter(fake::Op::kGetFileInformationByHandle, 1); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    fresh.AddFile("C:\\a.sys", "x", kTime);
    fresh.AddFile("C:\\b.sys", "x", kTime);
    c.arrange(fresh);
    EXPECT_FALSE(IsSameFile(fresh, "C:\\a.sys", "C:\\b.sys"));
    EXPECT_EQ(fresh.calls.Count(fake::Op::kCreateFileA), c.opens);
    EXPECT_TRUE(fresh.AllHandlesClosed()) << "a file handle stayed open";
  }
}

}  // namespace
}  // namespace ambrel

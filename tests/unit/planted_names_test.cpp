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
#include "corvenna/tree_copy.h"
#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace {

// The same text ends kKey and is passed as ProductGUID, so the InstallLocation set in the registry
// belongs to the product that is deployed.
constexpr char kGuid[] = "{G}";
const std::string kKey =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;
// Plant gives this write time to the files it makes and ExpectUntouched compares it, so a rewrite
// with the same bytes still shows.
constexpr std::uint64_t kTime = 0x01D5A1B2C3D4E5F6ull;
constexpr char kProp[] = "C:\\Apps\\Host\\Prop";
constexpr char kLock[] = "C:\\Apps\\Host\\Prop\\drv.lck";
// Lies outside both install folders. The followed link's cause in kPlanted spells this path out in
// full, so the two must change together.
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

// Each cause is a piece of text looked for in the log, tied to what Plant sets up: "one of 2 hard
// links" needs links = 2 there, and the followed link needs kVictim. The tests loop over this
// table, so a row added here runs in them all; those that need a file skip kFolder themselves.
const PlantedCase kPlanted[] = {
    {"reparse point", Planted::kReparsePoint, "a reparse point"},
    {"followed link", Planted::kFollowedLink, "a link to \"C:\\Windows\\System32\\victim.dll\""},
    {"hard link", Planted::kHardLink, "one of 2 hard links"},
    {"folder", Planted::kFolder, "it is a folder"},
};

// Puts one kind of obstacle at the path. The three file kinds share the same bytes and time and
// differ in a single field of the entry, so a test that tells them apart does so by that field
// alone. A folder has no bytes and returns early.
void Plant(fake::FakePlatform& os, const std::string& path, Planted planted) {
  if (planted == Planted::kFolder) {
    os.AddFolder(path);
    return;
  }
  fake::FileEntry& entry = os.AddFile(path, "victim's bytes", kTime);
  if (planted == Planted::kReparsePoint)
    entry.attributes |= win::kFileAttributeReparsePoint;
  // The attributes stay those of a plain file here. What gives the link away is that the final
  // path differs from the path opened.
  if (planted == Planted::kFollowedLink)
    entry.linkTarget = kVictim;
  if (planted == Planted::kHardLink)
    entry.links = 2;
}

// What a planted name must still be, byte for byte.
void ExpectUntouched(fake::FakePlatform& os, const std::string& path, Planted planted) {
  // The ASSERT below ends this helper, not the test that called it. It keeps the entry from being
  // dereferenced when it is gone, while the caller's loop goes on to its next case.
  const fake::FileEntry* entry = os.FindEntry(path);
  ASSERT_NE(entry, nullptr) << "nothing is deleted through it";
  if (planted == Planted::kFolder) {
    EXPECT_TRUE(entry->folder);
  } else {
    EXPECT_EQ(entry->content, "victim's bytes");
    EXPECT_EQ(entry->lastWriteTime, kTime);
  }
  // Counts successful deletions of any path, not just this one, so a caller must not expect
  // DeleteFileA to succeed on another file before it calls this.
  EXPECT_EQ(os.calls.Count(fake::Op::kDeleteFileA, fake::Calls::kSucceeded), 0u);
}

// Adds up the logged sleeps, so the tests pin the whole wait and not the length or number of its
// steps. The 64-bit start value makes accumulate add in 64 bits; a plain 0 would make it add in
// int.
std::uint64_t Slept(const fake::FakePlatform& os) {
  const std::vector<std::uint32_t> sleeps = os.calls.Each<fake::arg::Sleep::milliseconds>();
  return std::accumulate(sleeps.begin(), sleeps.end(), std::uint64_t{0});
}

// Runs the driver deployment against a fake platform that holds a registered install folder, its
// Prop folder and a package with drv.sys. Without an obstacle the driver ends as drv_1.sys in
// Prop, so a test plants one thing, calls Deploy and reads the entries, the call counts and the
// log's cause.
class AmbrelPlanted : public testing::Test {
 protected:
  void SetUp() override {
    os.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    os.AddFolder(kProp);
    os.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
  }
  // Checked after every test, so the paths on which a deployment is refused must close their
  // handles as well as those on which it succeeds.
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  // The definition is new for each call, but os and log are the fixture's: files, call counts and
  // log carry over between the calls of one test.
  bool Deploy(std::uint32_t lockWaitSeconds = run::kDefaultLockWaitSeconds) {
    ambrel::SetupDefinition definition;
    definition.ProductGUID = kGuid;
    return ambrel::DeployDriverFile(os, "C:\\pkg\\", definition, log, lockWaitSeconds);
  }
  // Must stay declared before log, which is built from it: members are constructed in the order of
  // their declaration and destroyed in reverse.
  fake::FakePlatform os;
  run::RunLog log{os};
};

TEST_F(AmbrelPlanted, ALockNameTakenByAnythingButAPlainFileFailsBeforeTheCopy) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(c.name);
    // Clears away the obstacle of the case before, so that Plant does not meet a folder where it
    // wants a file, or the reverse.
    os.Remove(kLock);
    os.calls.Clear();
    Plant(os, kLock, c.planted);
    EXPECT_FALSE(Deploy());
    EXPECT_NE(log.cause().find("drv.lck"), std::string::npos) << log.cause();
    EXPECT_NE(log.cause().find(c.cause), std::string::npos) << log.cause();
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
    // A file can also be deleted through an open handle, which the count of DeleteFileA does not
    // show, so the journal is searched for that way too.
    EXPECT_EQ(std::count(os.journal.begin(), os.journal.end(), "SetFileDispositionInfo"), 0);
    ExpectUntouched(os, kLock, c.planted);
  }
}

TEST_F(AmbrelPlanted, ATemporaryNameTakenByAnythingButAPlainFileMovesOnToTheNextNumber) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(c.name);
    const std::string temporary = std::string(kProp) + "\\drv_1.tmp";
    os.Remove(temporary);
    // The case before left its driver here. Kept, it could stand for this case's result without a
    // new copy having been made.
    os.Remove(std::string(kProp) + "\\drv_2.sys");
    Plant(os, temporary, c.planted);
    EXPECT_TRUE(Deploy());
    // The number is given up whole: a taken drv_1.tmp means no drv_1.sys either, and the driver
    // goes to drv_2.sys.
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
  // The lock lies inside Prop, so the folder has to be judged before the lock is opened. A lock
  // made first would already have been written through the junction.
  EXPECT_EQ(os.calls.Count(fake::Op::kCreateFileA), 0u) << "not even the lock is made there";
}

TEST_F(AmbrelPlanted, AnotherRunsLockIsWaitedForFiveMinutesByDefault) {
  os.AddFile(kLock);
  // Share mode 0 refuses every other open, which is how the lock looks while another run holds it.
  os.HoldOpen(kLock, win::kGenericRead | win::kGenericWrite, 0);
  EXPECT_FALSE(Deploy());
  // The default wait is 300 seconds, so the sleeps must add up to 300 * 1000 milliseconds. The log
  // gives the same wait in seconds with one decimal.
  EXPECT_EQ(Slept(os), 300'000u);
  EXPECT_NE(log.cause().find(kLock), std::string::npos) << log.cause();
  EXPECT_NE(log.cause().find("300.0 seconds"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  // The lock belongs to the run that holds it, so giving up must not remove it.
  ASSERT_NE(os.FindEntry(kLock), nullptr);
}

TEST_F(AmbrelPlanted, NoWaitAtAllWithZeroSeconds) {
  os.AddFile(kLock);
  os.HoldOpen(kLock, win::kGenericRead | win::kGenericWrite, 0);
  EXPECT_FALSE(Deploy(0));
  // With 0 seconds the refused lock fails the run at once, without even one short sleep before the
  // wait is found to be over.
  EXPECT_EQ(os.calls.Count(fake::Op::kSleep), 0u);
  EXPECT_NE(log.cause().find("0.0 seconds"), std::string::npos) << log.cause();
}

TEST_F(AmbrelPlanted, StaleTemporaryFilesOfTheSameNameGoUnderTheLock) {
  // These match drv_, digits and .tmp, in either letter case, and are cleared away. The next three
  // have no digits or another stem and must stay, as must drv_5.tmp, which has a fitting name but
  // is a link.
  for (const char* name : {"drv_1.tmp", "drv_9.tmp", "DRV_10.TMP"})
    os.AddFile(std::string(kProp) + "\\" + name, "cut", kTime);
  for (const char* name : {"drv_x.tmp", "drv_.tmp", "drv2_1.tmp"})
    os.AddFile(std::string(kProp) + "\\" + name, "not ours", kTime);
  Plant(os, std::string(kProp) + "\\drv_5.tmp", Planted::kFollowedLink);
  EXPECT_TRUE(Deploy());
  std::vector<std::string> left;
  for (const auto& [key, entry] : os.files.entries) {
    // The keys are lower case while entry.name keeps the case as written. Searching backwards from
    // position 0 asks whether the key starts with the prefix, and its last backslash leaves out
    // Prop itself.
    if (key.rfind("c:\\apps\\host\\prop\\", 0) == 0)
      left.push_back(entry.name);
  }
  std::sort(left.begin(), left.end());
  // Since drv_1.tmp was cleared first, number 1 is free and the driver becomes drv_1.sys. The lock
  // is missing from the list because the run removes it. The order is by character code: '2' sorts
  // before '_', and '.' before the digits.
  EXPECT_EQ(left, (std::vector<std::string>{"drv2_1.tmp", "drv_.tmp", "drv_1.sys", "drv_5.tmp",
                                            "drv_x.tmp"}));
}

TEST_F(AmbrelPlanted, ADeployedNameThatIsALinkToTheSameBytesIsNoDeployment) {
  // Measured under Wine: a link to an outside file of the same bytes counted
  // as the deployed driver, and nothing was copied.
  const std::string first = std::string(kProp) + "\\drv_1.sys";
  const std::string second = std::string(kProp) + "\\drv_2.sys";
  for (const PlantedCase& c : kPlanted) {
    // A folder has no bytes that could be taken for the driver's.
    if (c.planted == Planted::kFolder)
      continue;
    SCOPED_TRACE(c.name);
    os.Remove(first);
    os.Remove(second);
    Plant(os, first, c.planted);
    os.FindEntry(first)->content = "driver";
    // The size is kept apart from the content, so it is set by hand to the six bytes of "driver".
    // Left as planted, a difference in size could rule the file out before its being a link
    // mattered.
    os.FindEntry(first)->size = 6;
    EXPECT_TRUE(Deploy());
    ASSERT_NE(os.FindEntry(second), nullptr);
    EXPECT_EQ(os.FindEntry(second)->content, "driver");
    EXPECT_EQ(os.FindEntry(first)->content, "driver") << "the link is left alone";
  }
}

TEST_F(AmbrelPlanted, AJunctionForTheInstallFolderIsRefused) {
  // The entry comes from SetUp, where adding Prop also made the folders above it.
  os.FindEntry("C:\\Apps\\Host")->attributes |= win::kFileAttributeReparsePoint;
  EXPECT_FALSE(Deploy());
  // The closing quote matters: it makes the cause name the install folder itself, where a path
  // going on to Prop would not match.
  EXPECT_NE(log.cause().find("C:\\Apps\\Host\""), std::string::npos) << log.cause();
  EXPECT_NE(log.cause().find("link or a junction"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCreateFileA), 0u) << "nothing is made there";
}

TEST_F(AmbrelPlanted, ALeftOverLockWhoseNameDiffersInCaseIsTakenOver) {
  // A final path compared with letter case would call this plain file a link.
  os.AddFile(std::string(kProp) + "\\DRV.LCK", "", kTime);
  EXPECT_TRUE(Deploy()) << log.cause();
  ASSERT_NE(os.FindEntry(std::string(kProp) + "\\drv_1.sys"), nullptr);
  // The run removes the lock at its end whatever the letter case of its name, so the next run
  // finds no leftover.
  EXPECT_EQ(os.FindEntry(std::string(kProp) + "\\DRV.LCK"), nullptr) << "removed with the run";
}

TEST_F(AmbrelPlanted, PropIsHeldAgainstRenamingWhileTheDriverIsCopied) {
  bool held = false;
  // The hook looks at the open handles just before the copy starts. Windows refuses to rename or
  // delete a folder while a handle without delete sharing is open on it, so such a handle on Prop
  // keeps the folder in place. As held starts false, a copy made without one fails the test.
  os.beforeCall = [&](const std::string& operation) {
    if (operation != "CopyFileA")
      return;
    for (const auto& [handle, object] : os.kernel.open) {
      if (object.fileKey == "c:\\apps\\host\\prop")
        held = (object.holder.share & win::kFileShareDelete) == 0;
    }
  };
  EXPECT_TRUE(Deploy());
  EXPECT_TRUE(held);
}

TEST_F(AmbrelPlanted, AWriteThatLandedOutsidePropIsUndoneAndFails) {
  // Measured under Wine: with Prop swapped for a link while Ambrel ran,
  // drv_1.sys or drv_1.tmp landed in the other folder and the run ended 0.
  // Here the final path of what was written says where it landed.
  for (const char* landed : {"CopyFileA", "MoveFileExA"}) {
    SCOPED_TRACE(landed);
    fake::FakePlatform fresh;
    fresh.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    fresh.AddFolder(kProp);
    fresh.AddFolder("C:\\Elsewhere");
    fresh.AddFile("C:\\pkg\\drv.sys", "driver", kTime);
    bool swapped = false;
    // The hook runs before the call, when the file it would redirect does not exist yet. It
    // therefore just notes the swap and sets the link target at the next question for a final
    // path. The prefix "drv_1." takes in both .tmp and .sys but leaves drv.lck alone.
    fresh.beforeCall = [&](const std::string& operation) {
      if (operation == landed)
        swapped = true;
      else if (swapped && operation == "GetFinalPathNameByHandleA")
        for (auto& [key, entry] : fresh.files.entries)
          if (!entry.folder && key.rfind("c:\\apps\\host\\prop\\drv_1.", 0) == 0)
            entry.linkTarget = "C:\\Elsewhere\\" + entry.name;
    };
    run::RunLog freshLog{fresh};
    ambrel::SetupDefinition definition;
    definition.ProductGUID = kGuid;
    EXPECT_FALSE(ambrel::DeployDriverFile(fresh, "C:\\pkg\\", definition, freshLog));
    EXPECT_NE(freshLog.cause().find("landed in \"C:\\Elsewhere\\drv_1."), std::string::npos)
        << freshLog.cause();
    EXPECT_NE(freshLog.cause().find("removed"), std::string::npos) << freshLog.cause();
    for (const char* name : {"drv_1.sys", "drv_1.tmp"})
      EXPECT_EQ(fresh.FindEntry(std::string(kProp) + "\\" + name), nullptr) << name;
    // TearDown looks at the fixture's platform, not at this one, so its handles are checked here.
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

// ---------------------------------------------------------------- Corvenna

constexpr char kSrc[] = "C:\\pack\\SRC";
constexpr char kHost[] = "C:\\Tarnwick";
// The marker stands in the install folder while a copy runs and holds the start of that run as a
// decimal number. One left behind tells the next run that a copy was cut.
constexpr char kMarker[] = "C:\\Tarnwick\\Corvenna.copying";
// kOld comes before kNew. The pack's files carry kOld, so an installed file dated kNew is newer
// than the pack and is normally kept.
constexpr std::uint64_t kOld = 0x01D0000000000000ull;
constexpr std::uint64_t kNew = 0x01D9000000000000ull;

// Runs the tree copy from a pack with a single file, a.mdl, into an empty install folder. Tests
// add more to either side before the run, then read the result, the log's cause and the entries
// that are left.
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
    // The marker is taken before the first file is copied. A failure there must leave the install
    // folder as it was, in every case of the loop, as the counts are not cleared in between.
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
    ExpectUntouched(os, kMarker, c.planted);
  }
}

TEST_F(CorvennaPlanted, AJunctionInTheInstallFolderIsNotWrittenInto) {
  os.AddFile(std::string(kSrc) + "\\sub\\b.mdl", "pack b", kOld);
  // The name sorts after "sub", so finding it installed shows that the run went on past the folder
  // it refused.
  os.AddFile(std::string(kSrc) + "\\z.mdl", "pack z", kOld);
  os.AddFolder(std::string(kHost) + "\\sub").attributes |= win::kFileAttributeReparsePoint;
  EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
  EXPECT_NE(log.cause().find("sub"), std::string::npos) << log.cause();
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\sub\\b.mdl"), nullptr);
  // The rest of the install folder is copied, as after any failed copy.
  EXPECT_NE(os.FindEntry(std::string(kHost) + "\\z.mdl"), nullptr);
  // The run came to its end, though with a failure, so its marker goes. A marker left here would
  // make the next run take this one for a cut copy.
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
  // Both attributes can make Windows refuse to open an existing file for writing, so taking over
  // the marker has to cope with them.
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
  // None of these is a usable start: two are no number, one is a tick later than the clock, and 0
  // would make any file look changed since. The marker is still removed, and a.mdl is judged by
  // its date alone.
  for (const std::string& content :
       {std::string(), std::string("garbage"), std::to_string(kNew + 1), std::string("0")}) {
    SCOPED_TRACE(content);
    os.AddFile(kMarker, content, kOld).attributes |= win::kFileAttributeReadonly;
    // Changed after the time the marker holds: a marker trusted would have
    // it copied over as the file a cut copy left.
    os.AddFile(std::string(kHost) + "\\a.mdl", "mine", kNew + 100);
    EXPECT_EQ(Copy(), corvenna::Installed);
    EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\a.mdl")->content, "mine") << "newer, kept";
    EXPECT_EQ(os.FindEntry(kMarker), nullptr);
  }
}

TEST_F(CorvennaPlanted, AnotherRunsMarkerIsWaitedForAsLongAsAsked) {
  os.AddFile(kMarker, std::to_string(kOld), kOld);
  os.HoldOpen(kMarker, win::kGenericRead | win::kGenericWrite, 0);
  // A marker held by another run has a result of its own, apart from FileCopyFailed, so a caller
  // can tell waiting in vain from a copy that went wrong.
  EXPECT_EQ(Copy(30), corvenna::AnotherInstallInProgress);
  EXPECT_EQ(Slept(os), 30'000u);
  EXPECT_NE(log.cause().find("30.0 seconds"), std::string::npos) << log.cause();
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
}

}  // namespace

// ---------------------------------------------------------------- Corvenna's undo folder

constexpr char kUndo[] = "C:\\Tarnwick\\Corvenna.undo";
constexpr char kAdmin[] = "C:\\Windows\\System32";

// Adds a run that was cut, a transacted copy and the check for a refused undo. The undo folder
// holds a journal, "created", of what the cut run made, and under "files" what it moved aside.
// Acting on either deletes or moves files, so a doubtful part must stop the run before anything is
// touched.
class CorvennaUndoPlanted : public CorvennaPlanted {
 protected:
  // A killed transacted run's marker: the undo is looked at.
  void CutCopy() {
    os.files.clock = kNew;
    // The marker's kOld is earlier than the clock's kNew, so its time is accepted and the run goes
    // on to look at the undo folder.
    os.AddFile(kMarker, std::to_string(kOld), kOld);
  }
  corvenna::InstallerResult CopyTransacted() {
    corvenna::CopySwitches switches;
    switches.transacted = true;
    return corvenna::ModelTreeCopy(os, kSrc, kHost, log, switches).Run();
  }
  void ExpectRefusedNaming(const std::string& part) {
    EXPECT_NE(log.cause().find(part), std::string::npos) << log.cause();
    EXPECT_NE(log.cause().find("nothing in it is acted on"), std::string::npos) << log.cause();
    // Undoing would delete what the journal lists and move back what was put aside, so neither
    // call may have succeeded. The counts cover the whole test, loops included.
    EXPECT_EQ(os.calls.Count(fake::Op::kDeleteFileA, fake::Calls::kSucceeded), 0u);
    EXPECT_EQ(os.calls.Count(fake::Op::kMoveFileExA, fake::Calls::kSucceeded), 0u);
    EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  }
};

TEST_F(CorvennaUndoPlanted, AJournalNamingWhatNoRunWritesIsNeverActedOn) {
  os.AddFile(std::string(kAdmin) + "\\victim.dll", "admin's", kOld);
  // The lines climb out with "..", start at a drive or a root, name a stream, end in a dot or a
  // blank, use an unknown letter or name nothing. Each is a form that could reach something other
  // than a file below the install folder, or that cannot be read.
  for (const std::string line :
       {"F ..\\Windows\\System32\\victim.dll", "F C:\\Windows\\System32\\victim.dll",
        "F \\Windows\\System32\\victim.dll", "F a.mdl:stream", "D ..", "F sub\\.\\..\\..\\x",
        "F a.mdl.", "F a.mdl ", "X a.mdl", "F "}) {
    SCOPED_TRACE(line);
    CutCopy();
    // A good line comes before the bad one. As a.mdl must still be there afterwards, the journal
    // has to be checked to its end before its first line is acted on.
    os.AddFile(std::string(kUndo) + "\\created", "F a.mdl\r\n" + line + "\r\n", kOld);
    os.AddFile(std::string(kHost) + "\\a.mdl", "cut", kNew);
    EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
    ExpectRefusedNaming("Corvenna.undo\\created");
    EXPECT_EQ(os.FindEntry(std::string(kAdmin) + "\\victim.dll")->content, "admin's");
    EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\a.mdl")->content, "cut");
    EXPECT_NE(os.FindEntry(std::string(kUndo) + "\\created"), nullptr);
    os.Remove(kUndo);
  }
}

TEST_F(CorvennaUndoPlanted, AnUndoFolderOrItsPartsThatAreLinksAreNeverActedOn) {
  struct Case {
    const char* name;
    std::string path;
    bool folder;
  } cases[] = {
      {"the undo folder, a junction", kUndo, true},
      {"files, a junction", std::string(kUndo) + "\\files", true},
      {"a folder below files, a junction", std::string(kUndo) + "\\files\\sub", true},
      {"the journal, a reparse point", std::string(kUndo) + "\\created", false},
      {"a file moved aside, a reparse point", std::string(kUndo) + "\\files\\a.mdl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutCopy();
    // The journal and the file moved aside are both in order, so an undo that missed the link
    // would delete new.mdl and move keep.dll back. That new.mdl survives shows that the refusal
    // came first.
    os.AddFile(std::string(kUndo) + "\\created", "F new.mdl\r\n", kOld);
    os.AddFile(std::string(kUndo) + "\\files\\sub\\keep.dll", "aside", kOld);
    os.AddFile(std::string(kHost) + "\\new.mdl", "made", kNew);
    if (c.folder)
      os.AddFolder(c.path).attributes |= win::kFileAttributeReparsePoint;
    else
      os.AddFile(c.path, "x", kOld).attributes |= win::kFileAttributeReparsePoint;
    EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
    ExpectRefusedNaming("Corvenna.undo");
    EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\new.mdl")->content, "made");
    os.Remove(kUndo);
    os.Remove(std::string(kHost) + "\\new.mdl");
  }
}

TEST_F(CorvennaUndoPlanted, AFileMovedAsideIsNotPutBackThroughAFolderThatIsNowAJunction) {
  CutCopy();
  // The empty journal lists nothing to delete, which leaves the file moved aside as the one thing
  // to undo. Its way back leads through the install's sub folder, now a junction.
  os.AddFile(std::string(kUndo) + "\\created", "", kOld);
  os.AddFile(std::string(kUndo) + "\\files\\sub\\keep1.dll", "attacker's", kOld);
  os.AddFolder(std::string(kHost) + "\\sub").attributes |= win::kFileAttributeReparsePoint;
  EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
  ExpectRefusedNaming("sub");
  EXPECT_NE(os.FindEntry(std::string(kUndo) + "\\files\\sub\\keep1.dll"), nullptr);
}

TEST_F(CorvennaUndoPlanted, ATransactedRunRefusesALinkedUndoFolderWithoutAMarker) {
  os.AddFolder(kUndo).attributes |= win::kFileAttributeReparsePoint;
  // No marker means there is nothing to undo, but a transacted run needs this folder for its own
  // journal and files, so it must check it before the first copy.
  EXPECT_EQ(CopyTransacted(), corvenna::FileCopyFailed);
  ExpectRefusedNaming("Corvenna.undo");
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\a.mdl"), nullptr);
}

// An installed file that is a Windows link, opened as itself, shows the
// reparse point: it is never written through, whatever the switches.
TEST_F(CorvennaPlanted, AnInstalledFileThatIsALinkIsNotWrittenThrough) {
  for (const bool transacted : {false, true}) {
    for (const PlantedCase& c : kPlanted) {
      if (c.planted == Planted::kFolder)
        continue;
      SCOPED_TRACE(std::string(c.name) + (transacted ? ", transacted" : ""));
      const std::string installed = std::string(kHost) + "\\a.mdl";
      os.Remove(installed);
      Plant(os, installed, c.planted);
      // One tick older than the pack's file, so the copy wants to replace it. The kTime that Plant
      // gives is later than kOld, and the file would be kept as newer without its kind being put
      // to the test.
      os.FindEntry(installed)->lastWriteTime = kOld - 1;
      corvenna::CopySwitches switches;
      switches.transacted = transacted;
      EXPECT_EQ(corvenna::ModelTreeCopy(os, kSrc, kHost, log, switches).Run(),
                corvenna::FileCopyFailed);
      EXPECT_NE(log.cause().find("a.mdl"), std::string::npos) << log.cause();
      EXPECT_NE(log.cause().find("not a plain file"), std::string::npos) << log.cause();
      EXPECT_EQ(os.FindEntry(installed)->content, "victim's bytes");
      EXPECT_EQ(os.FindEntry(std::string(kUndo)), nullptr);
    }
  }
}

// A pack file whose installed copy is in use waits beside it: a link of
// that name is never written through.
TEST_F(CorvennaPlanted, ARestartCopyNameTakenByALinkIsNotWrittenThrough) {
  const std::string installed = std::string(kHost) + "\\a.mdl";
  const std::string waiting = installed + ".Corvenna-restart";
  for (const bool transacted : {false, true}) {
    for (const PlantedCase& c : kPlanted) {
      SCOPED_TRACE(std::string(c.name) + (transacted ? ", transacted" : ""));
      os.Remove(waiting);
      os.AddFile(installed, "old", kOld - 1);
      // Sharing for reading alone refuses an open for writing, so the installed file counts as in
      // use and the new one has to go to the waiting name.
      os.HoldOpen(installed, win::kGenericRead, win::kFileShareRead);
      Plant(os, waiting, c.planted);
      corvenna::CopySwitches switches;
      switches.replaceAtRestart = true;
      switches.transacted = transacted;
      EXPECT_EQ(corvenna::ModelTreeCopy(os, kSrc, kHost, log, switches).Run(),
                corvenna::FileCopyFailed);
      EXPECT_NE(log.cause().find("a.mdl.Corvenna-restart"), std::string::npos) << log.cause();
      ExpectUntouched(os, waiting, c.planted);
      // A rename queued for the restart would put whatever stands at the waiting name in place of
      // a.mdl, so none may be queued once that name is refused.
      EXPECT_TRUE(os.PendingRenames().empty());
      os.Remove(installed);
    }
  }
}

// A pack file named as a folder of the install: moved aside whole by a
// transacted run, the folder's files would go with the undo folder.
TEST_F(CorvennaPlanted, APackFileNamedAsAnInstalledFolderFailsAndLosesNothing) {
  os.AddFile(std::string(kSrc) + "\\Data", "a file", kOld);
  // Adding the file also makes the folder Data above it, which is what the pack's file of the same
  // name runs into.
  os.AddFile(std::string(kHost) + "\\Data\\keep.txt", "kept", kOld);
  for (const bool transacted : {false, true}) {
    SCOPED_TRACE(transacted ? "transacted" : "plain");
    corvenna::CopySwitches switches;
    switches.transacted = transacted;
    EXPECT_EQ(corvenna::ModelTreeCopy(os, kSrc, kHost, log, switches).Run(),
              corvenna::FileCopyFailed);
    EXPECT_NE(log.cause().find("Data"), std::string::npos) << log.cause();
    EXPECT_NE(log.cause().find("it is a folder"), std::string::npos) << log.cause();
    ASSERT_NE(os.FindEntry(std::string(kHost) + "\\Data\\keep.txt"), nullptr);
    EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\Data\\keep.txt")->content, "kept");
    EXPECT_EQ(os.FindEntry(kUndo), nullptr);
  }
}

// Windows drops a dot or a blank ending a name: "data." would be listed as
// "data", and its files never copied, or copied into another folder.
TEST_F(CorvennaPlanted, APackNameEndingInADotOrABlankFailsTheCopy) {
  for (const std::string name : {"data.", "data ", "x.mdl."}) {
    SCOPED_TRACE(name);
    fake::FakePlatform fresh;
    fresh.AddFolder(kHost);
    fresh.AddFolder(kSrc);
    // Planted under the name as the listing gives it.
    fake::FileEntry& entry = name == "x.mdl." ? fresh.AddFile(std::string(kSrc) + "\\x", "x", kOld)
                                              : fresh.AddFolder(std::string(kSrc) + "\\data");
    // The entry is stored under a name without the ending and then shows the one with it, so a
    // listing gives a name that does not lead back to the same key.
    entry.name = name;
    run::RunLog freshLog{fresh};
    EXPECT_EQ(corvenna::ModelTreeCopy(fresh, kSrc, kHost, freshLog).Run(),
              corvenna::FileCopyFailed);
    EXPECT_NE(freshLog.cause().find(name), std::string::npos) << freshLog.cause();
    EXPECT_NE(freshLog.cause().find("dot or a blank"), std::string::npos) << freshLog.cause();
    EXPECT_EQ(fresh.calls.Count(fake::Op::kCopyFileA), 0u);
    // The name is refused before anything is made for it: "data." must not leave a folder "data"
    // in the install.
    EXPECT_EQ(fresh.calls.Count(fake::Op::kMkdir), 0u);
  }
}

// A folder on the way swapped for a link while the copy ran: the file
// lands elsewhere, which its final path shows, and is not counted.
TEST_F(CorvennaPlanted, ACopyThatLandedElsewhereFailsTheRun) {
  bool copied = false;
  // The entry for a.mdl exists only once the copy is done, so the hook notes the copy and changes
  // the entry at the next CreateFileA, when the file is opened to see where it landed. Clearing
  // the flag makes this happen once.
  os.beforeCall = [&](const std::string& operation) {
    if (operation == "CopyFileA") {
      copied = true;
    } else if (copied && operation == "CreateFileA") {
      os.FindEntry(std::string(kHost) + "\\a.mdl")->linkTarget = "C:\\Windows\\System32\\a.mdl";
      copied = false;
    }
  };
  EXPECT_EQ(Copy(), corvenna::FileCopyFailed);
  EXPECT_NE(log.cause().find("did not land in"), std::string::npos) << log.cause();
  EXPECT_NE(log.cause().find("System32"), std::string::npos) << log.cause();
}

// Each folder the copy writes into is held, reading and not sharing its
// deletion, from before its first file to after its last.
TEST_F(CorvennaPlanted, TheFoldersWrittenIntoAreHeldWhileTheirFilesAreCopied) {
  os.AddFile(std::string(kSrc) + "\\sub\\b.mdl", "pack b", kOld);
  std::vector<std::string> heldAtCopies;
  os.beforeCall = [&](const std::string& operation) {
    if (operation != "CopyFileA")
      return;
    std::string held;
    for (const auto& [handle, object] : os.kernel.open) {
      const fake::FileEntry& entry = os.files.entries.at(object.fileKey);
      // The marker is open during the copies too; asking for folders leaves it out of the list.
      if (entry.folder && (object.holder.share & win::kFileShareDelete) == 0)
        held += entry.name + ";";
    }
    heldAtCopies.push_back(held);
  };
  EXPECT_EQ(Copy(), corvenna::Installed);
  // The copies are a.mdl and then sub\b.mdl. The install folder stays held during the second, and
  // sub is not held before its own files are reached.
  EXPECT_EQ(heldAtCopies, (std::vector<std::string>{"Tarnwick;", "Tarnwick;sub;"}));
}

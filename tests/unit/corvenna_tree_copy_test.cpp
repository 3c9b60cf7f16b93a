#include "corvenna/tree_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace corvenna {
namespace {

constexpr char kSrc[] = "C:\\pack\\SRC";
constexpr char kHost[] = "C:\\Tarnwick\\";
// Write times in the 100-nanosecond units of Windows file times. kOld is earlier than kNew, and
// small offsets from kOld are used where a single tick must decide.
constexpr std::uint64_t kOld = 0x01D0000000000000ull;
constexpr std::uint64_t kNew = 0x01D9000000000000ull;

// ---------------------------------------------------------------- AppendSeparator

TEST(AppendSeparator, AddsOneBackslashUnlessTheLastCharacterIsASeparator) {
  struct Case {
    const char* name;
    bool shiftJis;
    std::string path;
    std::string expected;
  } cases[] = {
      {"empty", false, "", "\\"},
      {"plain", false, "C:\\x", "C:\\x\\"},
      {"backslash", false, "C:\\x\\", "C:\\x\\"},
      {"slash", false, "C:/x/", "C:/x/"},
      // 表 is 0x95 0x5C: its trail byte is no separator.
      {"trail byte 0x5C", true, "C:\\\x95\x5C", "C:\\\x95\x5C\\"},
      {"trail byte then backslash", true, "C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},
      // A lead byte at the very end is a character of its own.
      {"lone lead byte", true, "C:\\\x95", "C:\\\x95\\"},
      {"0x5C single-byte code page", false, "C:\\\x95\x5C", "C:\\\x95\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    AppendSeparator(c.shiftJis ? text::CodePage::ShiftJis() : text::CodePage::SingleByte(), path);
    EXPECT_EQ(path, c.expected);
  }
}

// ---------------------------------------------------------------- the walk

// The pack's SRC beside C:\pack\Corvenna.exe, the host in C:\Tarnwick.
class TreeCopyTest : public testing::Test {
 protected:
  // The host folder is there from the start, so the recorded folder creations hold just what the
  // walk itself had to make.
  void SetUp() override { os.AddFolder(kHost); }
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  InstallerResult Copy(const std::string& source = kSrc, const std::string& destination = kHost) {
    return ModelTreeCopy(os, source, destination).Run();
  }
  std::vector<std::string> CopiedTo() const {
    return os.calls.Each<fake::arg::CopyFileA::destination>(fake::Calls::kSucceeded);
  }
  std::string Content(const std::string& path) {
    const fake::FileEntry* entry = os.FindEntry(path);
    return entry == nullptr ? "<missing>" : entry->content;
  }
  fake::FakePlatform os;
};

// The state of the installed file, or of the pack's, when the walk reaches it. The pack's file has
// the time kOld + 5 in each case.
enum class Destination {
  kMissing,
  kNewer,
  kOlder,
  kEqual,
  kLockedAgainstReading,  // counts as missing, even though it is newer
  kLockedAgainstBoth,
  kTimeUnreadable,
  kSourceLockedOverNewer,  // the pack's file cannot be read
  kSourceLockedOverOlder,
};

struct FileCase {
  const char* name;
  Destination destination;
  // Whether CopyFileA is called at all. An attempt that fails counts, which separates a file left
  // alone on purpose from one that could not be written.
  bool copyTried;
  InstallerResult result;
  const char* content;  // of the destination afterwards
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show up as raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

// TreeCopyTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class OneFile : public TreeCopyTest, public testing::WithParamInterface<FileCase> {};

TEST_P(OneFile, CopiesUnlessTheInstalledFileIsNewer) {
  const FileCase& c = GetParam();
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kOld + 5);
  const std::string installed = "C:\\Tarnwick\\model.dat";
  switch (c.destination) {
    case Destination::kMissing:
      break;
    case Destination::kNewer:
      os.AddFile(installed, "host", kOld + 6);
      break;
    case Destination::kOlder:
      os.AddFile(installed, "host", kOld + 4);
      break;
    case Destination::kEqual:
      os.AddFile(installed, "host", kOld + 5);
      break;
    case Destination::kLockedAgainstReading:
      os.AddFile(installed, "host", kNew);
      // A writer that shares writing only: the time cannot be read, the copy
      // (which shares both) still goes through.
      os.HoldOpen(installed, win::kGenericWrite, win::kFileShareWrite);
      break;
    case Destination::kLockedAgainstBoth:
      os.AddFile(installed, "host", kNew);
      os.HoldOpen(installed, win::kGenericWrite, 0);
      break;
    case Destination::kTimeUnreadable:
      os.AddFile(installed, "host", kOld);
      os.FailNext(fake::Op::kGetFileAttributesExA);
      break;
    case Destination::kSourceLockedOverNewer:
      os.AddFile(installed, "host", kNew);
      os.HoldOpen("C:\\pack\\SRC\\model.dat", win::kGenericWrite, 0);
      break;
    case Destination::kSourceLockedOverOlder:
      os.AddFile(installed, "host", kOld);
      os.HoldOpen("C:\\pack\\SRC\\model.dat", win::kGenericWrite, 0);
      break;
  }
  EXPECT_EQ(Copy(), c.result);
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), c.copyTried ? 1u : 0u);
  EXPECT_EQ(Content(installed), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneFile,
    testing::Values(FileCase{"Missing", Destination::kMissing, true, Installed, "pack"},
                    FileCase{"NewerKept", Destination::kNewer, false, Installed, "host"},
                    FileCase{"OlderReplaced", Destination::kOlder, true, Installed, "pack"},
                    FileCase{"EqualCopiedAgain", Destination::kEqual, true, Installed, "pack"},
                    FileCase{"LockedAgainstReadingCountsAsMissing",
                             Destination::kLockedAgainstReading, true, Installed, "pack"},
                    FileCase{"LockedAgainstBothFails", Destination::kLockedAgainstBoth, true,
                             FileCopyFailed, "host"},
                    FileCase{"DestinationTimeUnreadableKept", Destination::kTimeUnreadable, false,
                             Installed, "host"},
                    // The pack file's time comes from its listing, so a locked pack
                    // file never replaces a newer installed one...
                    FileCase{"UnreadablePackFileLeavesANewerOneAlone",
                             Destination::kSourceLockedOverNewer, false, Installed, "host"},
                    // ...and over an older one its copy is tried and fails.
                    FileCase{"UnreadablePackFileOverAnOlderOneFails",
                             Destination::kSourceLockedOverOlder, true, FileCopyFailed, "host"}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST_F(TreeCopyTest, OnlyTheInstalledFileIsOpenedAndItsTimeReadWhileHeld) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew);
  os.AddFile("C:\\Tarnwick\\model.dat", "host", kOld);
  bool heldWhileRead = false;
  os.beforeCall = [&](const std::string& operation) {
    if (operation == "GetFileAttributesExA")
      heldWhileRead = !os.kernel.open.empty();
  };
  EXPECT_EQ(DecideCopy(os, "C:\\Tarnwick\\model.dat", PackFile{kNew, 0}, std::nullopt),
            CopyDecision::kCopyOver);
  EXPECT_TRUE(heldWhileRead) << "the read lock decides, so the handle is still open";
  const auto opens = os.calls.Of<fake::Op::kCreateFileA>();
  ASSERT_EQ(opens.size(), 1u);
  const auto& [path, access, share, disposition, flags] = opens[0];
  EXPECT_EQ(path, "C:\\Tarnwick\\model.dat");
  EXPECT_EQ(access, win::kGenericRead);
  // Its deletion not shared: nobody can put a link in its place until the
  // copy is over. Opened as itself: a link is seen as one, not followed.
  EXPECT_EQ(share, win::kFileShareRead | win::kFileShareWrite);
  EXPECT_EQ(disposition, win::kOpenExisting);
  EXPECT_EQ(flags, win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint);
}

TEST_F(TreeCopyTest, AMissingInstalledFileHasNoAttributesToClear) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew);
  EXPECT_EQ(Copy(), Installed);
  // Only the folder's, which tells a link.
  EXPECT_EQ(
      (os.calls.Each<fake::arg::GetFileAttributesA::path, fake::arg::GetFileAttributesExA::path>()),
      std::vector<std::string>{"C:\\Tarnwick"});
  EXPECT_EQ(os.calls.Count(fake::Op::kSetFileAttributesA), 0u);
  EXPECT_EQ(Content("C:\\Tarnwick\\model.dat"), "pack");
}

TEST_F(TreeCopyTest, AListingThatBreaksOffIsACopyFailure) {
  os.files.listInCreationOrder = true;  // the walk follows the listing
  os.AddFile("C:\\pack\\SRC\\ja\\first.dat", "a");
  os.AddFile("C:\\pack\\SRC\\ja\\second.dat", "b");
  os.AddFile("C:\\pack\\SRC\\after.dat", "c");
  os.AddFolder("C:\\Tarnwick\\ja");
  // SRC lists ".", "..", "ja", "after.dat"; "ja" lists ".", "..", "first.dat", then
  // breaks off with a network error instead of reaching "second.dat".
  os.FailAfter(fake::Op::kFindNextFileNoBestFit, 4, 1, 64);
  // Four steps pass before the error: ".." and "ja" in SRC, then ".." and "first.dat" in "ja", the
  // "." of each coming from the first find call. The fifth breaks off "ja", yet SRC goes on to
  // "after.dat".
  EXPECT_EQ(Copy(), FileCopyFailed);
  EXPECT_EQ(CopiedTo(),
            (std::vector<std::string>{"C:\\Tarnwick\\ja\\first.dat", "C:\\Tarnwick\\after.dat"}));
}

TEST_F(TreeCopyTest, AnEntryNotInTheCodePageIsACopyFailureThatNamesIt) {
  struct Case {
    const char* name;
    bool folder;
  } cases[] = {{"file", false}, {"folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    fresh.files.listInCreationOrder = true;
    fresh.AddFolder(kHost);
    fresh.AddFile("C:\\pack\\SRC\\before.dat", "a");
    // A-macron: best fit gives the name "Adata", the listing without it "?data".
    auto& odd = c.folder ? fresh.AddFolder("C:\\pack\\SRC\\Adata")
                         : fresh.AddFile("C:\\pack\\SRC\\Adata", "odd");
    odd.unicodeName =
        "\xC4\x80"
        "data";
    if (c.folder)
      fresh.AddFile("C:\\pack\\SRC\\Adata\\x.txt", "x");
    fresh.AddFile("C:\\pack\\SRC\\after.dat", "c");
    run::RunLog log(fresh);
    EXPECT_EQ(ModelTreeCopy(fresh, kSrc, kHost, log).Run(), FileCopyFailed);
    EXPECT_EQ(log.cause(), std::string("The name of \"C:\\pack\\SRC\\?data\" ") +
                               text::kNotInCodePage + ": not copied");
    EXPECT_EQ(fresh.calls.Each<fake::arg::CopyFileA::destination>(),
              (std::vector<std::string>{"C:\\Tarnwick\\before.dat"}));
    EXPECT_EQ(fresh.FindEntry("C:\\Tarnwick\\Adata"), nullptr) << "no look-alike is made";
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(TreeCopyTest, AFolderThatIsThereButCannotBeListedIsACopyFailure) {
  struct Case {
    const char* name;
    std::uint32_t error;
    InstallerResult result;
  } cases[] = {
      {"not found", win::kErrorFileNotFound, Installed},
      {"path not found", win::kErrorPathNotFound, Installed},
      {"access denied", win::kErrorAccessDenied, FileCopyFailed},
      {"name the code page cannot hold", 123, FileCopyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int level : {1, 2}) {  // SRC itself, then a sub-folder of it
      fake::FakePlatform fresh;
      fresh.AddFolder(kHost);
      fresh.AddFile("C:\\pack\\SRC\\ja\\model.dat", "pack");
      fresh.FailAfter(fake::Op::kFindFirstFileNoBestFit, level - 1, 1, c.error);
      // Only SRC may be missing: a folder its listing showed is there, and
      // not to list it is not to copy it (a name ending in a dot, say).
      EXPECT_EQ(ModelTreeCopy(fresh, kSrc, kHost).Run(), level == 2 ? FileCopyFailed : c.result)
          << "level " << level;
      EXPECT_EQ(fresh.calls.Count(fake::Op::kCopyFileA), 0u);
    }
  }
}

// ---------------------------------------------------------------- a copy cut short

const std::string kMarker = std::string(kHost) + kCopyMarkerName;

// While a copy runs, a marker stands in the install folder, held against
// other runs; a run that ends takes it away, whatever the result.
TEST_F(TreeCopyTest, AMarkerStandsInTheInstallFolderOnlyWhileTheCopyRuns) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew);
  os.AddFile("C:\\pack\\SRC\\locked.dat", "pack", kNew);
  os.AddFile("C:\\Tarnwick\\locked.dat", "host", kOld);
  bool markedDuringCopy = false;
  os.beforeCall = [&](const std::string& operation) {
    if (operation == "CopyFileA")
      markedDuringCopy = os.FindEntry(kMarker) != nullptr;
  };
  EXPECT_EQ(Copy(), Installed);
  EXPECT_TRUE(markedDuringCopy);
  EXPECT_EQ(os.FindEntry(kMarker), nullptr);
  const auto opens = os.calls.Of<fake::Op::kCreateFileA>();
  const auto made = std::find_if(opens.begin(), opens.end(), [](const auto& open) {
    return std::get<fake::arg::CreateFileA::path>(open) == kMarker;
  });
  ASSERT_NE(made, opens.end());
  EXPECT_EQ(std::get<fake::arg::CreateFileA::shareMode>(*made), 0u) << "held against other runs";

  os.HoldOpen("C:\\Tarnwick\\locked.dat", win::kGenericWrite, 0);
  EXPECT_EQ(Copy(), FileCopyFailed);
  EXPECT_EQ(os.FindEntry(kMarker), nullptr) << "a run that fails ends too";
}

// Measured under Wine: a copy killed in the middle leaves the installed file
// cut, with the time of the kill, so newer than the pack's. The marker it
// left tells the next run to compare what changed since it began.
TEST_F(TreeCopyTest, AfterACopyCutShortTheFilesChangedSinceThenAreCopiedAgain) {
  // The cut run's start is both the marker's text and its write time. The kill comes 600,000,000
  // ticks later, which is 60 seconds.
  constexpr std::uint64_t kCutRunStarted = 0x01DB000000000000ull;
  constexpr std::uint64_t kKilledAt = kCutRunStarted + 600'000'000ull;
  // The marker holds the start of the run that left it.
  os.AddFile(kMarker, std::to_string(kCutRunStarted), kCutRunStarted).attributes |=
      win::kFileAttributeHidden;
  struct InstalledFile {
    const char* name;
    std::string content;
    std::uint64_t time;
    // Expected outcome. Every installed file is compared with a pack time of kOld: "cut.dat" and
    // "edited.dat" are both newer, but only "cut.dat" was changed after the marker's start, so
    // only it loses the protection of being newer.
    bool copied;
  } files[] = {
      // The file the kill cut: newer than the pack, changed since the marker.
      {"cut.dat", "pa", kKilledAt, true},
      // Changed by someone before that copy began: the newer file stays.
      {"edited.dat", "mine", kCutRunStarted - 600'000'000ull, false},
      // Copied whole by the cut run: its time is the pack's, and as old files
      // are, it is copied again.
      {"whole.dat", "pack", kOld, true},
  };
  for (const InstalledFile& f : files) {
    os.AddFile(std::string("C:\\pack\\SRC\\") + f.name, "pack", kOld);
    os.AddFile(std::string(kHost) + f.name, f.content, f.time);
  }
  EXPECT_EQ(Copy(), Installed);
  for (const InstalledFile& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(Content(std::string(kHost) + f.name), f.copied ? "pack" : f.content);
  }
  // A finished run takes the old marker away; if it stayed, later runs would go on overwriting
  // newer files.
  EXPECT_EQ(os.FindEntry(kMarker), nullptr);
  // The next run is an ordinary one again: the newer file keeps its rule.
  os.FindEntry("C:\\Tarnwick\\cut.dat")->lastWriteTime = kKilledAt;
  EXPECT_EQ(Copy(), Installed);
  // A copy would have set the time back to the pack's kOld, so the unchanged time proves the file
  // was left alone.
  EXPECT_EQ(os.FindEntry("C:\\Tarnwick\\cut.dat")->lastWriteTime, kKilledAt);
}

TEST_F(TreeCopyTest, ASecondRunWaitsForTheFirstToEnd) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew);
  os.AddFile(kMarker);
  os.HoldOpen(kMarker, win::kGenericRead | win::kGenericWrite, 0);
  os.beforeCall = [this](const std::string& operation) {
    if (operation == "Sleep" && os.calls.Count(fake::Op::kSleep) == 4)
      os.Remove(kMarker);  // the first run has ended
  };
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(os.calls.Count(fake::Op::kSleep), 4u);
  EXPECT_EQ(Content("C:\\Tarnwick\\model.dat"), "pack");
  EXPECT_EQ(os.FindEntry(kMarker), nullptr);
}

TEST_F(TreeCopyTest, AMarkerThatCannotBeMadeLeavesTheCopyAsItWas) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew);
  // The install folder is opened first, to be held; then the marker is
  // tried twice.
  os.FailAfter(fake::Op::kCreateFileA, 1, 2, win::kErrorAccessDenied);
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(Content("C:\\Tarnwick\\model.dat"), "pack");
}

TEST_F(TreeCopyTest, ReadOnlyOlderFileIsReplacedAndTakesTheSourceAttributes) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew).attributes =
      win::kFileAttributeArchive | win::kFileAttributeHidden;
  os.AddFile("C:\\Tarnwick\\model.dat", "host", kOld).attributes =
      win::kFileAttributeReadonly | win::kFileAttributeSystem;
  EXPECT_EQ(Copy(), Installed);
  ASSERT_GE(os.calls.Count(fake::Op::kSetFileAttributesA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::SetFileAttributesA::path>()[0], "C:\\Tarnwick\\model.dat");
  EXPECT_EQ(os.calls.Each<fake::arg::SetFileAttributesA::attributes>()[0],
            win::kFileAttributeSystem);
  const fake::FileEntry* copy = os.FindEntry("C:\\Tarnwick\\model.dat");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->content, "pack");
  EXPECT_EQ(copy->attributes, win::kFileAttributeArchive | win::kFileAttributeHidden);
  EXPECT_EQ(copy->lastWriteTime, kNew);
  EXPECT_FALSE(os.calls.Each<fake::arg::CopyFileA::failIfExists>()[0]);
}

// Windows refuses to copy over a hidden file as over a read-only one.
TEST_F(TreeCopyTest, HiddenOlderFileIsReplacedAndTakesTheSourceAttributes) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack", kNew).attributes = win::kFileAttributeArchive;
  os.AddFile("C:\\Tarnwick\\model.dat", "host", kOld).attributes =
      win::kFileAttributeHidden | win::kFileAttributeSystem;
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(os.calls.Each<fake::arg::SetFileAttributesA::attributes>(),
            std::vector<std::uint32_t>{win::kFileAttributeSystem});
  const fake::FileEntry* copy = os.FindEntry("C:\\Tarnwick\\model.dat");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->content, "pack");
  EXPECT_EQ(copy->attributes, win::kFileAttributeArchive);
}

TEST_F(TreeCopyTest, MirrorsNestedFoldersCreatingOnlyTheMissingOnes) {
  os.files.listInCreationOrder = true;  // the walk follows the listing
  os.AddFile("C:\\pack\\SRC\\top.dat", "t");
  os.AddFile("C:\\pack\\SRC\\ja\\a.dat", "a");
  os.AddFile("C:\\pack\\SRC\\ja\\deep\\b.dat", "b");
  os.AddFolder("C:\\pack\\SRC\\ja\\empty");
  os.AddFolder("C:\\Tarnwick\\ja");
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(os.calls.Each<fake::arg::Mkdir::path>(),
            (std::vector<std::string>{"C:\\Tarnwick\\ja\\deep", "C:\\Tarnwick\\ja\\empty"}));
  // Depth first, in listing order.
  EXPECT_EQ(CopiedTo(),
            (std::vector<std::string>{"C:\\Tarnwick\\top.dat", "C:\\Tarnwick\\ja\\a.dat",
                                      "C:\\Tarnwick\\ja\\deep\\b.dat"}));
  EXPECT_EQ((os.calls.Each<fake::arg::FindFirstFileA::pattern,
                           fake::arg::FindFirstFileNoBestFit::pattern>()[0]),
            "C:\\pack\\SRC\\*.*");
}

TEST_F(TreeCopyTest, EmptyOrMissingSourceCopiesNothing) {
  EXPECT_EQ(Copy(), Installed);
  os.AddFolder(kSrc);
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(os.calls.Count(fake::Op::kMkdir), 0u);
}

TEST_F(TreeCopyTest, FolderCreationFailureStopsOnlyThatListing) {
  os.files.listInCreationOrder = true;  // the walk follows the listing
  // In "ja": a file, a folder whose target cannot be made, a file.
  os.AddFile("C:\\pack\\SRC\\ja\\first.dat");
  os.AddFolder("C:\\pack\\SRC\\ja\\sub");
  os.AddFile("C:\\pack\\SRC\\ja\\second.dat");
  os.AddFile("C:\\pack\\SRC\\after.dat");
  os.AddFolder("C:\\Tarnwick\\ja");
  os.FailAlways(fake::Op::kMkdir);
  // "ja" is already in the host, so the first folder to be made is "sub". Its failure ends the
  // listing of "ja" before "second.dat", while SRC carries on with "after.dat".
  EXPECT_EQ(Copy(), FolderCreationFailed);
  EXPECT_EQ(CopiedTo(),
            (std::vector<std::string>{"C:\\Tarnwick\\ja\\first.dat", "C:\\Tarnwick\\after.dat"}));
}

TEST_F(TreeCopyTest, FileCopyFailureStopsOnlyThatListing) {
  os.AddFile("C:\\pack\\SRC\\ja\\locked.dat");
  os.AddFile("C:\\pack\\SRC\\ja\\second.dat");
  os.AddFile("C:\\pack\\SRC\\after.dat");
  os.AddFile("C:\\Tarnwick\\ja\\locked.dat").attributes = win::kFileAttributeReadonly;
  os.HoldOpen("C:\\Tarnwick\\ja\\locked.dat", win::kGenericWrite, 0);
  EXPECT_EQ(Copy(), FileCopyFailed);
  // "locked.dat" is listed before "second.dat", so its failure keeps "second.dat" from being
  // tried.
  EXPECT_EQ(CopiedTo(), std::vector<std::string>{"C:\\Tarnwick\\after.dat"});
  EXPECT_EQ(os.FindEntry("C:\\Tarnwick\\ja\\locked.dat")->attributes, 0u)
      << "the read-only attribute stays cleared";
}

TEST_F(TreeCopyTest, OneFailureValueForTheWholeWalkLatestWins) {
  // What happens inside one sub-folder: its file is copied, its file is locked in the host, or a
  // folder in it cannot be made.
  enum class Step { kFine, kCopyFails, kFolderFails };
  struct Case {
    const char* name;
    Step a;  // the first sub-folder of SRC
    Step b;  // the second
    InstallerResult result;
  } cases[] = {
      {"copy then folder", Step::kCopyFails, Step::kFolderFails, FolderCreationFailed},
      {"folder then copy", Step::kFolderFails, Step::kCopyFails, FileCopyFailed},
      {"failure then success", Step::kCopyFails, Step::kFine, FileCopyFailed},
      {"success then failure", Step::kFine, Step::kFolderFails, FolderCreationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform is shared by the rows. Files, locks and the lasting _mkdir failure of one row
    // would otherwise decide the next; the targets are added again below.
    os.files.entries.clear();
    os.ClearFailures();
    for (const auto& [folder, step] : {std::pair{"a", c.a}, std::pair{"b", c.b}}) {
      const std::string source = std::string("C:\\pack\\SRC\\") + folder;
      const std::string target = std::string("C:\\Tarnwick\\") + folder;
      // The target exists whatever the step, so reaching the sub-folder needs no _mkdir and cannot
      // fail before the step under test.
      os.AddFolder(target);
      if (step == Step::kFolderFails) {
        // Only this sub-folder's target is missing, so it is the one _mkdir is asked for.
        os.AddFolder(source + "\\x");
        os.FailAlways(fake::Op::kMkdir);
      } else {
        os.AddFile(source + "\\f.dat", "pack");
      }
      if (step == Step::kCopyFails) {
        os.AddFile(target + "\\f.dat", "host");
        os.HoldOpen(target + "\\f.dat", win::kGenericWrite, 0);
      }
    }
    // A later failure replaces an earlier one, but a later success doesn't clear it: a failed copy
    // in "a" followed by a good "b" still gives FileCopyFailed.
    EXPECT_EQ(Copy(), c.result);
    // The folder step adds no "f.dat", so "<missing>" is the right content there.
    EXPECT_EQ(Content("C:\\Tarnwick\\b\\f.dat"), c.b == Step::kFine        ? "pack"
                                                 : c.b == Step::kCopyFails ? "host"
                                                                           : "<missing>")
        << "the second sub-folder is walked whatever the first gave";
  }
}

TEST_F(TreeCopyTest, SourceEndingWithSlashGetsNoBackslash) {
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack");
  EXPECT_EQ(Copy("C:\\pack\\SRC/"), Installed);
  EXPECT_EQ((os.calls.Each<fake::arg::FindFirstFileA::pattern,
                           fake::arg::FindFirstFileNoBestFit::pattern>()[0]),
            "C:\\pack\\SRC/*.*");
  ASSERT_EQ(os.calls.Count(fake::Op::kCopyFileA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::source>()[0], "C:\\pack\\SRC/model.dat");
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::destination>()[0], "C:\\Tarnwick\\model.dat");
}

TEST_F(TreeCopyTest, ShiftJisNamesWithBackslashTrailBytesMirror) {
  // 表 (0x95 0x5C) as a folder, ソ (0x83 0x5C) as a file name.
  os.locale.codePage = text::CodePage::ShiftJis();
  const std::string folder = "\x95\x5C";
  const std::string file = "\x83\x5C.dat";
  os.AddFile("C:\\pack\\SRC\\" + folder + "\\" + file, "pack");
  EXPECT_EQ(Copy(), Installed);
  EXPECT_EQ(os.calls.Each<fake::arg::Mkdir::path>(),
            std::vector<std::string>{"C:\\Tarnwick\\" + folder});
  ASSERT_EQ(os.calls.Count(fake::Op::kCopyFileA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::source>()[0],
            "C:\\pack\\SRC\\" + folder + "\\" + file);
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::destination>()[0],
            "C:\\Tarnwick\\" + folder + "\\" + file);
  EXPECT_EQ(Content("C:\\Tarnwick\\" + folder + "\\" + file), "pack");
}

}  // namespace
}  // namespace corvenna

// The calls a copy that waits for the restart, or is undone, relies on: a
// move registered for the next start, a move of a file in use, the removal
// of a folder, and the writing and deleting of a registry value.
#include <string>
#include <vector>

#include "platform/pending_renames.h"
#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

// Makes a change through os() and then looks at the files or the registry to see what it did and
// what it left alone. ValueBytes fetches a whole list value, so that the list before and after a
// call can be compared byte for byte. The test of the delayed move works on the system's own
// pending list and must put it back; the others keep to the test's folder and key. The access
// asked for here covers both sides: reading for the queries, setting for writing and deleting
// values.
constexpr std::uint32_t kSessionManagerAccess = win::kKeyRead | win::kKeySetValue;

// The value's bytes; empty where there is none.
std::string ValueBytes(platform::Platform& os, platform::RegKeyHandle key,
                       const std::string& name) {
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os.RegQueryValueExA(key, name, true, nullptr, 0);
  // A missing value is an ordinary answer here, as the pending list need not exist.
  if (!sized)
    return std::string();
  std::string bytes(sized->size, '\0');
  // The type is asked for because the check below needs it; without the true it would stay 0.
  const platform::ErrorOr<platform::RegValueInfo> read =
      os.RegQueryValueExA(key, name, true, reinterpret_cast<unsigned char*>(bytes.data()),
                          static_cast<std::uint32_t>(bytes.size()));
  EXPECT_TRUE(read);
  // The helper is meant for lists only. Another type is recorded as a failure, but the bytes are
  // still returned.
  EXPECT_EQ(read->type, win::kRegMultiSz);
  bytes.resize(read->size);
  return bytes;
}

TEST_F(Contract, AMoveAtTheRestartJoinsThePendingListAndMovesNothingNow) {
  world().MakeFile(Path("new.dat"), "new");
  world().MakeFile(Path("old.dat"), "old");
  platform::ErrorOr<platform::UniqueRegKey> key = os().RegOpenKeyExA(
      platform::RegRoot::kLocalMachine, platform::kSessionManagerKey, 0, kSessionManagerAccess);
  ASSERT_TRUE(key) << key.error();
  // Taken before the move is registered, since this copy is what the end of the test restores.
  const std::string before = ValueBytes(os(), key->get(), platform::kPendingRenamesValue);

  // The target exists, so replacing has to be asked for as well; the flag must turn up again in
  // the parsed entry.
  ASSERT_TRUE(os().MoveFileExA(Path("new.dat"), Path("old.dat"),
                               win::kMovefileDelayUntilReboot | win::kMovefileReplaceExisting));
  EXPECT_EQ(world().ReadFile(Path("new.dat")), "new");
  EXPECT_EQ(world().ReadFile(Path("old.dat")), "old");
  const std::vector<platform::PendingRename> renames =
      platform::ParsePendingRenames(ValueBytes(os(), key->get(), platform::kPendingRenamesValue));
  ASSERT_FALSE(renames.empty());
  // Other programs may have entries of their own in the list, so only the last one is looked at: a
  // new move is added at the end.
  EXPECT_EQ(renames.back().from, Path("new.dat"));
  EXPECT_EQ(renames.back().to, Path("old.dat"));
  EXPECT_TRUE(renames.back().replaceExisting);

  // The list as it was: written back, or deleted where there was none.
  if (before.empty()) {
    EXPECT_TRUE(os().RegDeleteValueA(key->get(), platform::kPendingRenamesValue));
  } else {
    // Written back as raw bytes, not rebuilt from the parsed entries, so that the entries of
    // others return exactly as they were.
    EXPECT_TRUE(
        os().RegSetValueExA(key->get(), platform::kPendingRenamesValue, win::kRegMultiSz, before));
  }
  // This holds for both branches: a deleted value reads as empty, just as it did before.
  EXPECT_EQ(ValueBytes(os(), key->get(), platform::kPendingRenamesValue), before);
}

TEST_F(Contract, AFileHeldWithoutDeleteSharingCannotBeMovedAside) {
  world().MakeFile(Path("held.dat"), "x");
  world().MakeFolder(Path("aside"));
  // The holder shares reading but not deleting, and a move needs the right to delete the source.
  // Reading stays possible, which the last check of this test uses.
  world().HoldOpen(Path("held.dat"), win::kGenericRead, win::kFileShareRead);
  const platform::Status moved = os().MoveFileExA(Path("held.dat"), Path("aside\\held.dat"), 0);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), win::kErrorSharingViolation);
  EXPECT_EQ(world().ReadFile(Path("held.dat")), "x");
}

TEST_F(Contract, AMoveKeepsTimeAndAttributes) {
  world().MakeFile(Path("a.dat"), "a");
  // A fixed time instead of the present one, so that a move which stamped the file anew would be
  // noticed.
  world().SetLastWriteTime(Path("a.dat"), 0x01D6123456789A00ull);
  world().SetAttributes(Path("a.dat"), win::kFileAttributeHidden | win::kFileAttributeArchive);
  world().MakeFolder(Path("aside"));
  ASSERT_TRUE(os().MoveFileExA(Path("a.dat"), Path("aside\\a.dat"), 0));
  const platform::ErrorOr<platform::FileAttributeData> moved =
      os().GetFileAttributesExA(Path("aside\\a.dat"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->lastWriteTime, 0x01D6123456789A00ull);
  // Compared for equality, so an attribute gained on the way fails the test just as a lost one
  // does.
  EXPECT_EQ(moved->attributes, win::kFileAttributeHidden | win::kFileAttributeArchive);
}

// MOVEFILE_REPLACE_EXISTING does not replace a read-only file: the move
// fails with ERROR_ACCESS_DENIED and both files stay. Not measured under
// Wine (which, run as root, writes over read-only files): held to Windows'
// documented behaviour only.
TEST_F(Contract, AMoveDoesNotReplaceAReadOnlyFile) {
  if (!world().FollowsTheDocumentationWhereWineDiffers())
    GTEST_SKIP() << "held to Windows' documentation, not to Wine";
  world().MakeFile(Path("new.dat"), "new");
  world().MakeFile(Path("old.dat"), "old");
  world().SetAttributes(Path("old.dat"), win::kFileAttributeReadonly);
  EXPECT_EQ(
      os().MoveFileExA(Path("new.dat"), Path("old.dat"), win::kMovefileReplaceExisting).error(),
      win::kErrorAccessDenied);
  // The two files have different contents, so these reads tell which file is in which place.
  EXPECT_EQ(world().ReadFile(Path("old.dat")), "old");
  EXPECT_EQ(world().ReadFile(Path("new.dat")), "new");
}

TEST_F(Contract, RemoveDirectoryTakesAnEmptyFolderOnly) {
  world().MakeFolder(Path("full"));
  world().MakeFile(Path("full\\f.dat"), "x");
  world().MakeFolder(Path("empty"));
  world().MakeFile(Path("file.dat"), "x");
  // Each refusal has its own error: a folder that still holds a file, a name that is not there,
  // and a name that belongs to a file. A caller can thus tell a folder already gone from one still
  // in use.
  const struct {
    const char* name;
    std::uint32_t error;
  } refused[] = {{"full", win::kErrorDirNotEmpty},
                 {"missing", win::kErrorFileNotFound},
                 {"file.dat", win::kErrorDirectory}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const platform::Status removed = os().RemoveDirectoryA(Path(c.name));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), c.error);
  }
  EXPECT_TRUE(os().RemoveDirectoryA(Path("empty")));
  // Asks for the attributes afterwards, so that success means the folder is really gone.
  EXPECT_FALSE(os().GetFileAttributesA(Path("empty")));
}

TEST_F(Contract, RegSetValueWritesTheBytesAndRegDeleteValueRemovesThem) {
  world().MakeKey(world().Key());
  platform::ErrorOr<platform::UniqueRegKey> key =
      os().RegOpenKeyExA(platform::RegRoot::kLocalMachine, world().Key(), 0, kSessionManagerAccess);
  ASSERT_TRUE(key) << key.error();
  // Two strings with a NUL each and one more NUL to end the list: 2 + 2 + 1 = 5 bytes. The length
  // is given because the text would otherwise end after the first letter.
  const std::string bytes = std::string("a\0b\0\0", 5);
  ASSERT_TRUE(os().RegSetValueExA(key->get(), "List", win::kRegMultiSz, bytes));
  EXPECT_EQ(ValueBytes(os(), key->get(), "List"), bytes);
  ASSERT_TRUE(os().RegDeleteValueA(key->get(), "List"));
  // Deleting a second time is an error and not a silent success, so a caller that only wants the
  // value gone has to expect this code.
  const platform::Status again = os().RegDeleteValueA(key->get(), "List");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), win::kErrorFileNotFound);
}

}  // namespace
}  // namespace contract

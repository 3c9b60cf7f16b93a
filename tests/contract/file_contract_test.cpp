// File calls as the copy decisions rely on them: share modes, CopyFileA,
// attributes and _mkdir.
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"
#include "text/mbcs_text.h"

namespace contract {
namespace {

// Short names keep each row of the sharing table on a line or two: held access, held share, wanted
// access, wanted share.
constexpr std::uint32_t R = win::kGenericRead, W = win::kGenericWrite;
constexpr std::uint32_t SR = win::kFileShareRead, SW = win::kFileShareWrite;
constexpr std::uint32_t D = win::kDelete, SD = win::kFileShareDelete;
// CreateFile does not open a folder without this flag; OpenFailures tries it both ways.
constexpr std::uint32_t kFileFlagBackupSemantics = 0x02000000u;
// Reading attributes is a right the sharing check passes over; reading, writing and deleting are
// what it weighs.
constexpr std::uint32_t kFileReadAttributes = 0x80;

// Two opens of one file: the first is held while the second is tried. It opens when each side's
// share mode allows the other's access. With R sharing SR held, a wanted W fails, because the
// holder does not share writing.
struct SharingCase {
  const char* name;
  std::uint32_t heldAccess, heldShare, wantedAccess, wantedShare;
  bool opens;
};

// GoogleTest finds this function through the argument's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const SharingCase& c, std::ostream* out) {
  *out << c.name;
}

class Sharing : public ContractWithParam<SharingCase> {};

// The holder has to come first, since an open is judged against the handles already there. A
// refusal must carry the sharing error, so a case cannot pass because the file was missing or
// access was denied.
TEST_P(Sharing, OpenFollowsBothShareModes) {
  const SharingCase& c = GetParam();
  world().MakeFile(Path("f.sys"), "x");
  world().HoldOpen(Path("f.sys"), c.heldAccess, c.heldShare);
  const platform::ErrorOr<platform::UniqueKernelHandle> file =
      os().CreateFileA(Path("f.sys"), c.wantedAccess, c.wantedShare, win::kOpenExisting, 0);
  EXPECT_EQ(file.ok(), c.opens) << file.error();
  if (!c.opens) {
    EXPECT_EQ(file.error(), win::kErrorSharingViolation);
  }
}

// The check runs in both directions. In WriterBlocksReaderNotSharingWrite the holder shares
// reading and writing, yet the open fails because the reader's SR does not allow the holder's W. A
// holder with no access, or with attribute access alone, blocks no one here, whatever it shares.
// The lambda makes each name part of the test's name, so names must be unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sharing,
    testing::Values(
        SharingCase{"ReaderSharingReadAllowsReader", R, SR, R, SR, true},
        SharingCase{"ReaderSharingAllAllowsWriter", R, SR | SW, W, SR | SW, true},
        SharingCase{"WriterBlocksReaderNotSharingWrite", W, SR | SW, R, SR, false},
        SharingCase{"WriterSharingNothingBlocksReader", W, 0, R, SR | SW, false},
        SharingCase{"WriterSharingReadAllowsReaderSharingWrite", W, SR, R, SR | SW, true},
        SharingCase{"ReaderNotSharingReadBlocksReader", R, SW, R, SR | SW, false},
        SharingCase{"ReaderSharingNothingBlocksReader", R, 0, R, SR | SW, false},
        SharingCase{"NoAccessHolderSharingNothingAllowsReader", 0, 0, R, SR, true},
        SharingCase{"AttributeReaderAllowsReaderNotSharedWith", kFileReadAttributes, SW, R, SR,
                    true},
        SharingCase{"WriterSharingWriteBlocksReader", W, SW, R, SR | SW, false},
        // DELETE access meets FILE_SHARE_DELETE on both sides.
        SharingCase{"ReaderNotSharingDeleteBlocksDeleter", R, SR | SW, D, SR | SW | SD, false},
        SharingCase{"DeleterNotSharingDeleteBlocksDeleter", D, SR | SW, D, SR | SW | SD, false},
        SharingCase{"DeleterBlocksReaderNotSharingDelete", D, SR | SW | SD, R, SR | SW, false},
        SharingCase{"DeleterSharingAllAllowsReaderSharingDelete", D, SR | SW | SD, R, SR | SW | SD,
                    true},
        SharingCase{"ReaderSharingDeleteAllowsDeleter", R, SR | SW | SD, D, SR | SW | SD, true}),
    [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

// The copy takes over the source's last write time, so a later comparison of times finds the two
// equal and not the target newer.
TEST_F(Contract, CopyKeepsContentTimeAndAttributes) {
  world().MakeFile(Path("src.sys"), "driver bytes");
  // Set after the content, since writing to a file on a real disk stamps it with a new time.
  world().SetLastWriteTime(Path("src.sys"), 0x01D6123456789A00ull);
  world().SetAttributes(Path("src.sys"), win::kFileAttributeHidden | win::kFileAttributeArchive);
  ASSERT_TRUE(os().CopyFileA(Path("src.sys"), Path("dst.sys"), true));
  EXPECT_EQ(world().ReadFile(Path("dst.sys")), "driver bytes");
  const platform::ErrorOr<platform::FileAttributeData> copy =
      os().GetFileAttributesExA(Path("dst.sys"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->lastWriteTime, 0x01D6123456789A00ull);
  EXPECT_EQ(copy->attributes, win::kFileAttributeHidden | win::kFileAttributeArchive);
  // "driver bytes" has 12 characters.
  EXPECT_EQ(copy->size, 12u);
}

// A later copy over this target would therefore meet the refusal that
// CopyOverAReadOnlyFileIsRefused shows. The bit is tested by itself because the archive bit may be
// set beside it.
TEST_F(Contract, CopyOfAReadOnlyFileKeepsItReadOnly) {
  world().MakeFile(Path("src.sys"), "x");
  world().SetAttributes(Path("src.sys"), win::kFileAttributeReadonly);
  ASSERT_TRUE(os().CopyFileA(Path("src.sys"), Path("dst.sys"), true));
  const platform::ErrorOr<std::uint32_t> attributes = os().GetFileAttributesA(Path("dst.sys"));
  ASSERT_TRUE(attributes);
  EXPECT_NE(*attributes & win::kFileAttributeReadonly, 0u);
}

// The last argument means "fail if the target exists". When true, a target in place gives file
// exists and keeps its bytes. A missing source file and a missing target folder are told apart:
// file not found for the first, path not found for the second.
TEST_F(Contract, CopyFailures) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("old.sys"), "old");
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("old.sys"), true).error(), win::kErrorFileExists);
  EXPECT_EQ(world().ReadFile(Path("old.sys")), "old");
  EXPECT_EQ(os().CopyFileA(Path("none.sys"), Path("x.sys"), false).error(),
            win::kErrorFileNotFound);
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("nofolder\\x.sys"), false).error(),
            win::kErrorPathNotFound);
}

// The old content is longer than the new, 11 bytes against 3. A copy that wrote over it without
// cutting it short would leave "new content" behind.
TEST_F(Contract, CopyOverAnExistingFileReplacesIt) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("old.sys"), "old content");
  ASSERT_TRUE(os().CopyFileA(Path("src.sys"), Path("old.sys"), false));
  EXPECT_EQ(world().ReadFile(Path("old.sys")), "new");
}

// The false in the last argument permits overwriting, but the target's read-only attribute still
// stops it and the old bytes stay. A caller that means to replace such a file has to clear the
// attribute first.
TEST_F(Contract, CopyOverAReadOnlyFileIsRefused) {
  if (!world().RefusesWritesToReadOnly())
    GTEST_SKIP() << "Wine run as root writes to read-only files; run as an unprivileged user";
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("old.sys"), "old");
  world().SetAttributes(Path("old.sys"), win::kFileAttributeReadonly);
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("old.sys"), false).error(),
            win::kErrorAccessDenied);
  EXPECT_EQ(world().ReadFile(Path("old.sys")), "old");
}

// CopyFile's documentation: a destination that is hidden, as one that is
// read-only, fails the copy with ERROR_ACCESS_DENIED. Wine copies over it
// and keeps its attributes: held to the documentation only.
TEST_F(Contract, CopyOverAHiddenFileIsRefused) {
  if (!world().FollowsTheDocumentationWhereWineDiffers())
    GTEST_SKIP() << "Wine copies over a hidden file; the rule is held to Windows' documentation";
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("old.sys"), "old");
  world().SetAttributes(Path("old.sys"), win::kFileAttributeHidden);
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("old.sys"), false).error(),
            win::kErrorAccessDenied);
  EXPECT_EQ(world().ReadFile(Path("old.sys")), "old");
}

// Both ends of a copy are subject to sharing: a source held with share mode 0 cannot be read, and
// a target whose holder shares reading alone cannot be written.
TEST_F(Contract, CopyMeetsOtherHandlesShareModes) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("dst.sys"), "old");
  world().MakeFile(Path("locked.sys"), "locked");
  world().HoldOpen(Path("locked.sys"), R, 0);
  world().HoldOpen(Path("dst.sys"), R, SR);
  EXPECT_EQ(os().CopyFileA(Path("locked.sys"), Path("x.sys"), false).error(),
            win::kErrorSharingViolation);
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("dst.sys"), false).error(),
            win::kErrorSharingViolation);
  // Held only now, so that the refused copy onto dst.sys above can be blamed on the target's
  // holder alone.
  world().HoldOpen(Path("src.sys"), R, SR);
  EXPECT_TRUE(os().CopyFileA(Path("src.sys"), Path("y.sys"), false));
}

// The copy reads its source and writes its target sharing both reading and
// writing, so handles that share the same let it through.
TEST_F(Contract, CopyPassesHandlesThatShareReadingAndWriting) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("dst.sys"), "old");
  // The source has a writer and the target a reader and writer. The holders share what the copy
  // wants, and the copy shares what the holders have. Were the copy to open its source sharing
  // reading alone, this W handle would block it.
  world().HoldOpen(Path("src.sys"), W, SR | SW);
  world().HoldOpen(Path("dst.sys"), R | W, SR | SW);
  EXPECT_TRUE(os().CopyFileA(Path("src.sys"), Path("dst.sys"), false));
  EXPECT_EQ(world().ReadFile(Path("dst.sys")), "new");
}

// The holder shares writing and nothing else, so opening the target to read it fails while the
// copy, which writes it, goes through. A target that cannot be read for comparison may still be
// replaceable.
TEST_F(Contract, CopyOverAFileThatCannotBeReadButSharesWriting) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFile(Path("dst.sys"), "old");
  world().HoldOpen(Path("dst.sys"), W, SW);
  // Refused on both counts: the holder does not share reading, and this open does not share the
  // writing that the holder has.
  EXPECT_EQ(os().CreateFileA(Path("dst.sys"), R, SR, win::kOpenExisting, 0).error(),
            win::kErrorSharingViolation);
  EXPECT_TRUE(os().CopyFileA(Path("src.sys"), Path("dst.sys"), false));
}

// A folder opened like a file gives access denied, so that error does not have to mean a lack of
// rights. The last two cases separate a missing file in a folder that is there from a missing
// folder.
TEST_F(Contract, OpenFailures) {
  world().MakeFolder(Path("dir"));
  EXPECT_EQ(os().CreateFileA(Path("dir"), R, SR, win::kOpenExisting, 0).error(),
            win::kErrorAccessDenied);
  EXPECT_TRUE(os().CreateFileA(Path("dir"), R, SR, win::kOpenExisting, kFileFlagBackupSemantics));
  EXPECT_EQ(os().CreateFileA(Path("none.sys"), R, SR, win::kOpenExisting, 0).error(),
            win::kErrorFileNotFound);
  EXPECT_EQ(os().CreateFileA(Path("none\\f.sys"), R, SR, win::kOpenExisting, 0).error(),
            win::kErrorPathNotFound);
}

// These facts come through the open handle, not the path, so they describe the very file that was
// opened.
TEST_F(Contract, HandleGivesSizeTimeAndAttributes) {
  world().MakeFile(Path("f.sys"), "1234567");
  world().SetLastWriteTime(Path("f.sys"), 0x01D7000000000000ull);
  platform::ErrorOr<platform::UniqueKernelHandle> file =
      os().CreateFileA(Path("f.sys"), R, SR, win::kOpenExisting, 0);
  ASSERT_TRUE(file);
  const platform::ErrorOr<platform::FileInformation> info =
      os().GetFileInformationByHandle(file->get());
  ASSERT_TRUE(info);
  // The size comes in two 32-bit halves; 7 bytes give 7 in the low half and 0 in the high one.
  EXPECT_EQ(info->sizeLow, 7u);
  EXPECT_EQ(info->sizeHigh, 0u);
  EXPECT_EQ(info->lastWriteTime, 0x01D7000000000000ull);
  // A newly made file carries the archive bit without having been given it.
  EXPECT_EQ(info->attributes, win::kFileAttributeArchive);
  // value_or(0) turns a failed call into an ordinary mismatch with the expected time.
  EXPECT_EQ(os().GetFileTime(file->get()).value_or(0), 0x01D7000000000000ull);
}

TEST_F(Contract, AttributesOfFilesAndFolders) {
  world().MakeFile(Path("f.sys"), "");
  world().MakeFolder(Path("dir"));
  EXPECT_EQ(os().GetFileAttributesA(Path("f.sys")).value_or(0), win::kFileAttributeArchive);
  EXPECT_EQ(os().GetFileAttributesA(Path("dir")).value_or(0), win::kFileAttributeDirectory);
  // A folder may be asked for with a trailing backslash; for a file,
  // FileWithATrailingBackslashIsNotThere shows the opposite.
  EXPECT_EQ(os().GetFileAttributesA(Path("dir\\")).value_or(0), win::kFileAttributeDirectory);
  EXPECT_EQ(os().GetFileAttributesA(Path("none")).error(), win::kErrorFileNotFound);
  EXPECT_EQ(os().GetFileAttributesA(Path("none\\f")).error(), win::kErrorPathNotFound);
  // Windows gives back exactly what was set. Wine adds the archive bit to
  // every file whatever was set, so only the read-only bit is compared.
  ASSERT_TRUE(os().SetFileAttributesA(Path("f.sys"), win::kFileAttributeReadonly));
  EXPECT_EQ(os().GetFileAttributesA(Path("f.sys")).value_or(0) & ~win::kFileAttributeArchive,
            win::kFileAttributeReadonly);
  // Setting the normal attribute is the way to take the read-only bit off again, as it stands for
  // a file with no other attribute.
  ASSERT_TRUE(os().SetFileAttributesA(Path("f.sys"), win::kFileAttributeNormal));
  EXPECT_EQ(os().GetFileAttributesA(Path("f.sys")).value_or(0) & win::kFileAttributeReadonly, 0u);
  EXPECT_EQ(os().SetFileAttributesA(Path("none"), win::kFileAttributeNormal).error(),
            win::kErrorFileNotFound);
}

// Neither call tells a file from a folder: both say yes to either one. _access with mode 0 asks
// for existence alone, not for the right to read or write, and unlike PathFileExistsA it also
// gives the reason for a no.
TEST_F(Contract, ExistenceAndAccess) {
  world().MakeFile(Path("f.sys"), "");
  world().MakeFolder(Path("dir"));
  EXPECT_TRUE(os().PathFileExistsA(Path("f.sys")));
  EXPECT_TRUE(os().PathFileExistsA(Path("dir")));
  EXPECT_TRUE(os().PathFileExistsA(Path("dir\\")));
  EXPECT_FALSE(os().PathFileExistsA(Path("none")));
  EXPECT_TRUE(os()._access(Path("f.sys"), 0));
  EXPECT_TRUE(os()._access(Path("dir"), 0));
  EXPECT_EQ(os()._access(Path("none"), 0).error(), win::kErrorFileNotFound);
}

// One level is made at a time: for "a\b" the folder "a" has to be there first, or the call ends
// with path not found. A taken name gives the same error whether a folder or a file has it, so
// "already exists" alone does not prove that there is a folder to use.
TEST_F(Contract, MkdirMakesOneFolderAndRefusesWhatIsThere) {
  world().MakeFile(Path("file"), "x");
  ASSERT_TRUE(os()._mkdir(Path("dir")));
  EXPECT_EQ(os().GetFileAttributesA(Path("dir")).value_or(0), win::kFileAttributeDirectory);
  EXPECT_EQ(os()._mkdir(Path("dir")).error(), win::kErrorAlreadyExists);
  EXPECT_EQ(os()._mkdir(Path("file")).error(), win::kErrorAlreadyExists);
  EXPECT_EQ(os()._mkdir(Path("a\\b")).error(), win::kErrorPathNotFound);
  EXPECT_EQ(world().ReadFile(Path("file")), "x");
}

// The backslash does not become part of the name: the folder is then found without it.
TEST_F(Contract, MkdirTakesATrailingBackslash) {
  ASSERT_TRUE(os()._mkdir(Path("dir\\")));
  EXPECT_EQ(os().GetFileAttributesA(Path("dir")).value_or(0), win::kFileAttributeDirectory);
}

// A folder at either end gives access denied, the same error as a read-only target, so the error
// by itself does not tell the two apart.
TEST_F(Contract, CopyFromOrOntoAFolderIsRefused) {
  world().MakeFile(Path("f.sys"), "x");
  world().MakeFolder(Path("dir"));
  EXPECT_EQ(os().CopyFileA(Path("dir"), Path("g.sys"), false).error(), win::kErrorAccessDenied);
  EXPECT_EQ(os().CopyFileA(Path("f.sys"), Path("dir"), false).error(), win::kErrorAccessDenied);
}

// A trailing backslash asks for a folder, so f.sys does not answer to it although it exists. Code
// that appends one to a file's path would take the file for missing.
TEST_F(Contract, FileWithATrailingBackslashIsNotThere) {
  world().MakeFile(Path("f.sys"), "x");
  EXPECT_FALSE(os().PathFileExistsA(Path("f.sys\\")));
}

struct RelativeCase {
  const char* path;
  bool relative;
};

class PathIsRelative : public ContractWithParam<RelativeCase> {};

TEST_P(PathIsRelative, AsTheShellSaysIt) {
  // The path goes into the message because these cases are numbered, not named.
  EXPECT_EQ(os().PathIsRelativeA(GetParam().path), GetParam().relative) << GetParam().path;
}

// A path that starts with a backslash or a drive counts as not relative, even where it depends on
// the current state: "\a" needs the current drive and "C:a" that drive's current folder. The empty
// path counts as relative.
INSTANTIATE_TEST_SUITE_P(Cases, PathIsRelative,
                         testing::Values(RelativeCase{"C:\\a", false}, RelativeCase{"\\a", false},
                                         RelativeCase{"\\\\server\\share", false},
                                         RelativeCase{"C:a", false}, RelativeCase{"a", true},
                                         RelativeCase{".\\a", true}, RelativeCase{"", true}));

// The source goes into a buffer of MAX_PATH + 1 characters, the
// destination is held to MAX_PATH.
TEST_F(Contract, CopyRefusesASourceOfMoreThanMaxPathCharacters) {
  const std::string folder = Path("");
  // Fills the path up with one long name to exactly the length asked for. With a folder of 12
  // characters and a MAX_PATH of 260, 248 letters are added. The length must not be below the
  // folder's own, or the unsigned subtraction wraps.
  const auto source = [&folder](std::size_t length) {
    return folder + std::string(length - folder.size(), 'n');
  };
  // Neither source exists, so both copies fail and the error is what counts. At 260 characters the
  // path passes the length check and fails for another reason; at 261 the length itself is the
  // reason.
  const platform::Status fits = os().CopyFileA(source(win::kMaxPath), Path("a.sys"), false);
  ASSERT_FALSE(fits);
  EXPECT_NE(fits.error(), win::kErrorFilenameExcedRange);
  const platform::Status past = os().CopyFileA(source(win::kMaxPath + 1), Path("a.sys"), false);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), win::kErrorFilenameExcedRange);
}

// The name alone has MAX_PATH characters, so the folder in front takes the path over the limit.
// The test holds the call to failing, not to a particular error.
TEST_F(Contract, MkdirRefusesAPathLongerThanMaxPath) {
  const std::string name(win::kMaxPath, 'n');
  EXPECT_FALSE(os()._mkdir(Path(name)));
}

// ---------------------------------------------------------------- moves and deletes

TEST_F(Contract, MoveWithoutReplacingIsItsOwnExistenceTest) {
  world().MakeFile(Path("a.tmp"), "whole");
  world().SetLastWriteTime(Path("a.tmp"), 0x01D6123456789A00ull);
  world().MakeFile(Path("taken.sys"), "theirs");
  // With flags of 0 the move does not replace a file. The test for a taken name and the rename are
  // one step, so no other process can put a file there in between, as it could after a separate
  // existence check.
  const platform::Status refused = os().MoveFileExA(Path("a.tmp"), Path("taken.sys"), 0);
  ASSERT_FALSE(refused);
  // A move reports a taken name as already exists, where CopyFileA and kCreateNew report file
  // exists. Code that treats a taken name as an expected result has to know which call it made.
  EXPECT_EQ(refused.error(), win::kErrorAlreadyExists);
  EXPECT_EQ(world().ReadFile(Path("taken.sys")), "theirs");

  // The file arrives under its new name with its bytes and its old write time, and the old name is
  // gone. That makes a.tmp the missing source of the check further down.
  ASSERT_TRUE(os().MoveFileExA(Path("a.tmp"), Path("free.sys"), 0));
  EXPECT_FALSE(os().PathFileExistsA(Path("a.tmp")));
  EXPECT_EQ(world().ReadFile(Path("free.sys")), "whole");
  EXPECT_EQ(os().GetFileAttributesExA(Path("free.sys"))->lastWriteTime, 0x01D6123456789A00ull);

  EXPECT_EQ(os().MoveFileExA(Path("a.tmp"), Path("b.sys"), 0).error(), win::kErrorFileNotFound);
  EXPECT_EQ(os().MoveFileExA(Path("free.sys"), Path("none\\b.sys"), 0).error(),
            win::kErrorPathNotFound);
}

// Sharing reading and writing is not enough for a delete: the holder would have to share deletion
// too. A second delete of the same file reports file not found, which a caller that just wants it
// gone can take as done.
TEST_F(Contract, DeleteOfAFileHeldWithoutDeleteSharingIsRefused) {
  world().MakeFile(Path("held.tmp"), "x");
  world().HoldOpen(Path("held.tmp"), R, SR | SW);
  const platform::Status refused = os().DeleteFileA(Path("held.tmp"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), win::kErrorSharingViolation);
  EXPECT_TRUE(os().PathFileExistsA(Path("held.tmp")));

  world().MakeFile(Path("free.tmp"), "x");
  EXPECT_TRUE(os().DeleteFileA(Path("free.tmp")));
  EXPECT_FALSE(os().PathFileExistsA(Path("free.tmp")));
  EXPECT_EQ(os().DeleteFileA(Path("free.tmp")).error(), win::kErrorFileNotFound);
}

// A lock between runs: held without sharing, gone when closed.
TEST_F(Contract, AFileHeldWithoutSharingAndDeletedOnCloseIsALock) {
  {
    // Opening with kOpenAlways makes the file or takes one left behind, so a leftover file does
    // not block the lock. Share mode 0 is what turns the second open away. Since the system closes
    // a process's handles when it ends, delete on close removes the file even then.
    const platform::ErrorOr<platform::UniqueKernelHandle> lock =
        os().CreateFileA(Path("drv.lck"), R | W, 0, win::kOpenAlways,
                         win::kFileAttributeHidden | win::kFileFlagDeleteOnClose);
    ASSERT_TRUE(lock) << lock.error();
    const platform::ErrorOr<platform::UniqueKernelHandle> second =
        os().CreateFileA(Path("drv.lck"), R | W, 0, win::kOpenAlways,
                         win::kFileAttributeHidden | win::kFileFlagDeleteOnClose);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), win::kErrorSharingViolation);
    EXPECT_TRUE(os().PathFileExistsA(Path("drv.lck")));
  }
  // Leaving the block closed the handle, and the file went with it.
  EXPECT_FALSE(os().PathFileExistsA(Path("drv.lck")));
}

TEST_F(Contract, CreateNewRefusesAFileThatIsThere) {
  // The handle is a temporary and closes within this statement. The second open therefore fails
  // because the file exists, not because of share mode 0.
  ASSERT_TRUE(os().CreateFileA(Path("m"), R | W, 0, win::kCreateNew, win::kFileAttributeHidden));
  const platform::ErrorOr<platform::UniqueKernelHandle> again =
      os().CreateFileA(Path("m"), R | W, 0, win::kCreateNew, win::kFileAttributeHidden);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), win::kErrorFileExists);
  const platform::ErrorOr<std::uint32_t> attributes = os().GetFileAttributesA(Path("m"));
  ASSERT_TRUE(attributes);
  EXPECT_NE(*attributes & win::kFileAttributeHidden, 0u);
}

// The calls a what-if run refuses where a read shows why.
TEST_F(Contract, CreatingInAFolderThatIsNotThereOrIsAFileIsRefused) {
  world().MakeFile(Path("file"), "x");
  // "none" is missing and "file" is a file where a folder is needed; both give path not found.
  // Even kOpenAlways makes just the file itself and not the folders above it.
  for (const std::string& folder : {std::string("none"), std::string("file")}) {
    SCOPED_TRACE(folder);
    const std::string path = Path(folder + "\\m");
    EXPECT_EQ(os().CreateFileA(path, R | W, 0, win::kCreateNew, 0).error(),
              win::kErrorPathNotFound);
    EXPECT_EQ(os().CreateFileA(path, R | W, 0, win::kOpenAlways, 0).error(),
              win::kErrorPathNotFound);
    EXPECT_EQ(os()._mkdir(path).error(), win::kErrorPathNotFound);
  }
  world().MakeFile(Path("src.sys"), "new");
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("file\\x.sys"), false).error(),
            win::kErrorPathNotFound);
}

// A name the code page cannot hold comes out of a listing with "?" in it.
TEST_F(Contract, ANameWithAQuestionMarkIsRefusedAsInvalid) {
  world().MakeFile(Path("src.sys"), "new");
  world().MakeFolder(Path("dir"));
  EXPECT_EQ(os().CopyFileA(Path("src.sys"), Path("a?b.sys"), false).error(),
            win::kErrorInvalidName);
  // There is no file a?b.sys, yet the error is invalid name and not file not found. The name is
  // turned down before the file is looked for, which tells a garbled name from a file that has
  // gone.
  EXPECT_EQ(os().CopyFileA(Path("a?b.sys"), Path("dir\\x.sys"), false).error(),
            win::kErrorInvalidName);
  EXPECT_EQ(os().CreateFileA(Path("a?b.sys"), R | W, 0, win::kCreateNew, 0).error(),
            win::kErrorInvalidName);
  EXPECT_EQ(os().CreateFileA(Path("a?b.sys"), R, SR, win::kOpenExisting, 0).error(),
            win::kErrorInvalidName);
  EXPECT_EQ(os()._mkdir(Path("a?b")).error(), win::kErrorInvalidName);
  EXPECT_FALSE(os().PathFileExistsA(Path("dir\\x.sys")));
}

// Ten bytes through a buffer of eight come as 8, 2 and 0. A short count is no error, and success
// with 0 bytes marks the end, so a reading loop has to go by the count and stop at 0.
TEST_F(Contract, ReadGivesTheBytesInTurnThenNothing) {
  world().MakeFile(Path("f.sys"), "0123456789");
  const platform::ErrorOr<platform::UniqueKernelHandle> file =
      os().CreateFileA(Path("f.sys"), R, SR, win::kOpenExisting, win::kFileAttributeNormal);
  ASSERT_TRUE(file);
  unsigned char buffer[8] = {};
  // 99 marks a failed read, as no read into 8 bytes can return it.
  EXPECT_EQ(os().ReadFile(file->get(), buffer, 8).value_or(99), 8u);
  EXPECT_EQ(os().ReadFile(file->get(), buffer, 8).value_or(99), 2u);
  // Just the first two bytes of the buffer belong to this read; the count says how far it is
  // valid.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "89");
  EXPECT_EQ(os().ReadFile(file->get(), buffer, 8).value_or(99), 0u);
}

// Several spellings reach the one file, so two paths that differ as text may still name the same
// file.
TEST_F(Contract, BlanksAndDotsEndingANameAreDropped) {
  world().MakeFile(Path("first.cmd"), "x");
  EXPECT_TRUE(os().PathFileExistsA(Path("first.cmd ")));
  EXPECT_TRUE(os().PathFileExistsA(Path("first.cmd.")));
  EXPECT_TRUE(os().CreateFileA(Path("first.cmd  "), R, SR, win::kOpenExisting, 0).ok());
}

// What a lock or marker is tested with before anything is deleted through
// it: where the handle leads, how many names its data has, and a delete set
// on the handle itself.
TEST_F(Contract, AHandleTellsItsFinalPathAndLinkCount) {
  world().MakeFile(Path("plain.lck"), "x");
  world().MakeFolder(Path("sub"));
  // Backup semantics lets the same open serve the file and the folder. Opening the reparse point
  // keeps a link from being followed, so the attributes below belong to the name itself and not to
  // what it might point to.
  const std::uint32_t asItself = win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
  for (const char* name : {"plain.lck", "sub"}) {
    SCOPED_TRACE(name);
    const platform::ErrorOr<platform::UniqueKernelHandle> file =
        os().CreateFileA(Path(name), R | win::kDelete, 0, win::kOpenExisting, asItself);
    ASSERT_TRUE(file) << file.error();
    const platform::ErrorOr<std::string> final = os().GetFinalPathNameByHandleA(file->get());
    ASSERT_TRUE(final) << final.error();
    EXPECT_EQ(text::mbcs::FoldAsciiLetters(world().codePage(), *final),
              text::mbcs::FoldAsciiLetters(world().codePage(), "\\\\?\\" + Path(name)));
    const platform::ErrorOr<platform::FileInformation> info =
        os().GetFileInformationByHandle(file->get());
    ASSERT_TRUE(info) << info.error();
    // A higher count would mean that the same data has another name elsewhere, which deleting this
    // one would leave in place.
    EXPECT_EQ(info->numberOfLinks, 1u);
    EXPECT_EQ(info->attributes & win::kFileAttributeReparsePoint, 0u);
    EXPECT_EQ((info->attributes & win::kFileAttributeDirectory) != 0, std::string(name) == "sub");
  }
}

// A file moved while a handle holds it (sharing its deletion): the handle
// follows it, and tells where the move took it.
TEST_F(Contract, AHandleFollowsItsFileThroughAMove) {
  world().MakeFile(Path("before.dat"), "x");
  world().MakeFolder(Path("aside"));
  const std::uint32_t asItself = win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
  // Sharing deletion is what lets the move below through, since a rename needs DELETE access to
  // the file. Without it the move would end in a sharing violation.
  const platform::ErrorOr<platform::UniqueKernelHandle> file =
      os().CreateFileA(Path("before.dat"), win::kDelete | win::kFileReadAttributes,
                       win::kFileShareRead | win::kFileShareWrite | win::kFileShareDelete,
                       win::kOpenExisting, asItself);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(os().MoveFileExA(Path("before.dat"), Path("aside\\after.dat"), 0));
  // The answer follows the file and not the path it was opened by, so a final path is true for the
  // moment it is asked.
  const platform::ErrorOr<std::string> final = os().GetFinalPathNameByHandleA(file->get());
  ASSERT_TRUE(final) << final.error();
  EXPECT_EQ(text::mbcs::FoldAsciiLetters(world().codePage(), *final),
            text::mbcs::FoldAsciiLetters(world().codePage(), "\\\\?\\" + Path("aside\\after.dat")));
}

// A folder held open for reading without sharing its deletion cannot be
// moved away or removed by another open; what lies in it still can be.
TEST_F(Contract, AFolderHeldWithoutDeleteSharingStaysWhereItIs) {
  world().MakeFolder(Path("held"));
  const std::uint32_t asItself = win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint;
  {
    // Deletion is left out of the share mode on purpose: renaming or removing the folder needs
    // DELETE access to it, which this handle keeps others from getting.
    const platform::ErrorOr<platform::UniqueKernelHandle> folder = os().CreateFileA(
        Path("held"), R, win::kFileShareRead | win::kFileShareWrite, win::kOpenExisting, asItself);
    ASSERT_TRUE(folder) << folder.error();
    // Tried while the folder is still empty, so the refusal comes from the held handle and not
    // from anything inside.
    EXPECT_FALSE(os().RemoveDirectoryA(Path("held")));
    world().MakeFile(Path("held\\in.dat"), "x");
    EXPECT_FALSE(os().MoveFileExA(Path("held"), Path("moved"), 0));
    // This also empties the folder again, without which the removal after the block would fail
    // even with the handle closed.
    EXPECT_TRUE(os().MoveFileExA(Path("held\\in.dat"), Path("out.dat"), 0));
  }
  EXPECT_TRUE(os().RemoveDirectoryA(Path("held")));
}

TEST_F(Contract, ADeleteSetOnTheHandleTakesEffectWhenItCloses) {
  world().MakeFile(Path("m"), "x");
  {
    // The right to delete has to be asked for when the file is opened; the second half shows the
    // same request refused on a handle that lacks it.
    const platform::ErrorOr<platform::UniqueKernelHandle> file =
        os().CreateFileA(Path("m"), R | win::kDelete, 0, win::kOpenExisting, 0);
    ASSERT_TRUE(file) << file.error();
    // This marks the file and does not remove it yet; the name goes when the handle closes at the
    // end of the block.
    ASSERT_TRUE(os().SetFileDispositionInfo(file->get(), true));
    // Held without sharing until then: no other open comes through.
    const platform::ErrorOr<platform::UniqueKernelHandle> second =
        os().CreateFileA(Path("m"), R | win::kDelete, 0, win::kOpenExisting, 0);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), win::kErrorSharingViolation);
  }
  EXPECT_FALSE(os().PathFileExistsA(Path("m")));

  world().MakeFile(Path("kept"), "x");
  {
    // Share mode 0 keeps others out but gives this handle no right to delete.
    const platform::ErrorOr<platform::UniqueKernelHandle> file =
        os().CreateFileA(Path("kept"), R, 0, win::kOpenExisting, 0);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(os().SetFileDispositionInfo(file->get(), true).error(), win::kErrorAccessDenied)
        << "a handle without DELETE cannot delete";
  }
  EXPECT_TRUE(os().PathFileExistsA(Path("kept")));
}

TEST_F(Contract, TheSystemTimeIsAFileTimeOfNow) {
  const std::uint64_t now = os().GetSystemTimeAsFileTime();
  // A file made now carries the same clock.
  const platform::ErrorOr<platform::UniqueKernelHandle> made =
      os().CreateFileA(Path("now"), R | W, 0, win::kCreateNew, 0);
  ASSERT_TRUE(made) << made.error();
  const platform::ErrorOr<std::uint64_t> stamped = os().GetFileTime(made->get());
  ASSERT_TRUE(stamped);
  // 2020 and later, in 100 ns steps since 1601.
  EXPECT_GT(now, 0x01D5C00000000000ull);
  // The file's stamp may fall on either side of now, and these are unsigned values that would wrap
  // below zero, so the smaller is taken from the larger. The bound is one hour: 3600 seconds of
  // 10,000,000 steps each.
  EXPECT_LT(now > *stamped ? now - *stamped : *stamped - now, 3600ull * 10'000'000ull);
}

// The name the file system finds for a path, as Windows forms it: a file
// "b.txt" in a folder "sub", asked for by another spelling.
struct PathNameCase {
  const char* name;
  const char* asked;  // below the test's folder
  bool found;
};

void PrintTo(const PathNameCase& c, std::ostream* out) {
  *out << c.name;
}

class PathName : public ContractWithParam<PathNameCase> {};

// Both calls are held to the same answer, so neither may read a spelling in its own way.
TEST_P(PathName, FindsTheFileAsWindowsNamesIt) {
  const PathNameCase& c = GetParam();
  world().MakeFolder(Path("sub"));
  world().MakeFile(Path("sub\\b.txt"), "x");
  EXPECT_EQ(os().GetFileAttributesA(Path(c.asked)).ok(), c.found);
  EXPECT_EQ(os().PathFileExistsA(Path(c.asked)), c.found);
}

// The last part of a path loses its trailing dots and blanks in whatever number, as in "b.txt. .
// .". A folder followed by a separator loses a single dot and no more: "sub." is found, while
// "sub.." and "sub " are not. "sub \" follows the folder's rule because its separator makes "sub "
// an inner part. Forward slashes and doubled separators count as one backslash, and "." and ".."
// are resolved.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathName,
    testing::Values(PathNameCase{"AsMade", "sub\\b.txt", true},
                    PathNameCase{"OtherCase", "SUB\\B.TXT", true},
                    PathNameCase{"TrailingDot", "sub\\b.txt.", true},
                    PathNameCase{"TrailingBlanks", "sub\\b.txt  ", true},
                    PathNameCase{"TrailingDotsAndBlanks", "sub\\b.txt. . .", true},
                    PathNameCase{"DoubledSeparator", "sub\\\\b.txt", true},
                    PathNameCase{"DoubledSeparatorFirst", "\\sub\\b.txt", true},
                    PathNameCase{"ForwardSlash", "sub/b.txt", true},
                    PathNameCase{"DotFolder", "sub\\.\\b.txt", true},
                    PathNameCase{"DotDotFolder", "sub\\..\\sub\\b.txt", true},
                    PathNameCase{"FolderWithTrailingDot", "sub.\\b.txt", true},
                    PathNameCase{"FolderWithTwoTrailingDots", "sub..\\b.txt", false},
                    PathNameCase{"FolderWithTrailingBlank", "sub \\b.txt", false},
                    PathNameCase{"Folder", "sub", true},
                    PathNameCase{"FolderWithTrailingSeparator", "sub\\", true},
                    PathNameCase{"FolderWithTrailingDotAndSeparator", "sub.\\", true},
                    PathNameCase{"FolderWithTrailingBlankAndSeparator", "sub \\", false},
                    PathNameCase{"OtherName", "sub\\bb.txt", false},
                    PathNameCase{"DotInside", "sub\\b.txt.x", false}),
    [](const testing::TestParamInfo<PathNameCase>& info) { return info.param.name; });

// A copy to a name Windows shortens makes the file of the shorter name.
TEST_F(Contract, CopyToANameEndingInADotMakesTheFileWithout) {
  world().MakeFile(Path("a.txt"), "x");
  ASSERT_TRUE(os().CopyFileA(Path("a.txt"), Path("b.txt."), true));
  // Path() already ends the folder with a backslash, so this is a doubled separator before c.txt
  // and not a path from the drive's root.
  ASSERT_TRUE(os().CopyFileA(Path("a.txt"), Path("\\c.txt"), true));
  EXPECT_TRUE(os().GetFileAttributesA(Path("b.txt")).ok());
  EXPECT_TRUE(os().GetFileAttributesA(Path("c.txt")).ok());
  // The attribute calls drop a trailing dot from what they are asked, so they would find the file
  // under either spelling. The listing gives the name as stored and settles it.
  const platform::ErrorOr<platform::FindFirstResult> found = os().FindFirstFileA(Path("b*"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data.fileName, "b.txt");
}

}  // namespace
}  // namespace contract

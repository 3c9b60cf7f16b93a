// Folder listings as the tree copy and the driver deployment walk them.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

class Listing : public Contract {
 protected:
  // Every entry FindFirstFileA and FindNextFileA give for the pattern, or
  // the error of the first call.
  std::vector<platform::FindData> List(const std::string& pattern, std::uint32_t* error = nullptr) {
    std::vector<platform::FindData> found;
    platform::ErrorOr<platform::FindFirstResult> first = os().FindFirstFileA(pattern);
    if (error != nullptr)
      *error = first.error();
    if (!first)
      return found;
    found.push_back(first->data);
    platform::ErrorOr<platform::FindData> next = os().FindNextFileA(first->search.get());
    for (; next; next = os().FindNextFileA(first->search.get()))
      found.push_back(*next);
    EXPECT_EQ(next.error(), win::kErrorNoMoreFiles);
    return found;
  }
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const platform::FindData& data : List(pattern))
      names.push_back(data.fileName);
    return names;
  }
  void MakeSample() {
    world().MakeFile(Path("b.sys"), "bb");
    world().MakeFolder(Path("Sub"));
    world().MakeFile(Path("A.SYS"), "a");
    world().MakeFile(Path("noext"), "");
    world().MakeFile(Path("a_b.txt"), "");
    world().MakeFile(Path("ab.txt"), "");
    world().MakeFile(Path("Sub\\inner.sys"), "");
  }
};

// Names compare as upper case: "_" sorts after the letters.
TEST_F(Listing, DotsFirstThenNamesInCaseBlindOrder) {
  MakeSample();
  EXPECT_EQ(Names(Path("*.*")), (std::vector<std::string>{".", "..", "A.SYS", "ab.txt", "a_b.txt",
                                                          "b.sys", "noext", "Sub"}));
}

TEST_F(Listing, StarAloneListsTheSameAsStarDotStar) {
  MakeSample();
  EXPECT_EQ(Names(Path("*")), Names(Path("*.*")));
}

TEST_F(Listing, ExtensionPatternIgnoresCase) {
  MakeSample();
  EXPECT_EQ(Names(Path("*.sys")), (std::vector<std::string>{"A.SYS", "b.sys"}));
  EXPECT_EQ(Names(Path("?.SYS")), (std::vector<std::string>{"A.SYS", "b.sys"}));
}

TEST_F(Listing, NoMatchAndNoFolderAreDifferentErrors) {
  MakeSample();
  std::uint32_t error = 0;
  EXPECT_TRUE(List(Path("*.none"), &error).empty());
  EXPECT_EQ(error, win::kErrorFileNotFound);
  EXPECT_TRUE(List(Path("missing\\*.*"), &error).empty());
  EXPECT_EQ(error, win::kErrorPathNotFound);
}

TEST_F(Listing, EntriesCarryAttributesSizeAndTime) {
  world().MakeFile(Path("f.bin"), "12345");
  world().SetLastWriteTime(Path("f.bin"), 0x01D5000000000000ull);
  world().MakeFolder(Path("dir"));
  const std::vector<platform::FindData> found = List(Path("*.*"));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_NE(found[0].attributes & win::kFileAttributeDirectory, 0u);  // "."
  EXPECT_NE(found[1].attributes & win::kFileAttributeDirectory, 0u);  // ".."
  EXPECT_EQ(found[2].fileName, "dir");
  EXPECT_NE(found[2].attributes & win::kFileAttributeDirectory, 0u);
  EXPECT_EQ(found[3].fileName, "f.bin");
  EXPECT_EQ(found[3].attributes & win::kFileAttributeDirectory, 0u);
  EXPECT_EQ(found[3].size, 5u);
  EXPECT_EQ(found[3].lastWriteTime, 0x01D5000000000000ull);
}

TEST_F(Listing, HiddenAndReadOnlyEntriesAreListedWithTheirAttributes) {
  world().MakeFile(Path("hidden.txt"), "");
  world().SetAttributes(Path("hidden.txt"), win::kFileAttributeHidden);
  world().MakeFile(Path("locked.txt"), "");
  world().SetAttributes(Path("locked.txt"), win::kFileAttributeReadonly);
  const std::vector<platform::FindData> found = List(Path("*.txt"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].fileName, "hidden.txt");
  EXPECT_NE(found[0].attributes & win::kFileAttributeHidden, 0u);
  EXPECT_EQ(found[1].fileName, "locked.txt");
  EXPECT_NE(found[1].attributes & win::kFileAttributeReadonly, 0u);
}

TEST_F(Listing, PatternLongerThanMaxPathIsRefused) {
  std::uint32_t error = 0;
  EXPECT_TRUE(List(Path(std::string(win::kMaxPath, 'n') + "\\*.*"), &error).empty());
  EXPECT_EQ(error, win::kErrorFilenameExcedRange);
}

TEST_F(Listing, JapaneseNamesAfterAsciiInCodeOrder) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  const std::string kanji = "\x8A\xBF";     // 漢
  const std::string hiragana = "\x82\xA0";  // あ
  const std::string katakana = "\x83\x41";  // ア
  world().MakeFile(Path(kanji + ".txt"), "");
  world().MakeFile(Path(katakana + ".txt"), "");
  world().MakeFile(Path("z.txt"), "");
  world().MakeFile(Path(hiragana + ".txt"), "");
  EXPECT_EQ(Names(Path("*.txt")), (std::vector<std::string>{"z.txt", hiragana + ".txt",
                                                            katakana + ".txt", kanji + ".txt"}));
}

// By Unicode: あ U+3042, Ａ U+FF21, ｱ U+FF71; by Shift_JIS bytes Ａ comes first.
TEST_F(Listing, FullWidthAndHalfWidthNamesAfterTheKana) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  const std::string fullWidthA = "\x82\x60";  // Ａ
  const std::string halfWidthA = "\xB1";      // ｱ
  const std::string hiragana = "\x82\xA0";    // あ
  world().MakeFile(Path(fullWidthA + ".txt"), "");
  world().MakeFile(Path(halfWidthA + ".txt"), "");
  world().MakeFile(Path(hiragana + ".txt"), "");
  EXPECT_EQ(Names(Path("*.txt")), (std::vector<std::string>{hiragana + ".txt", fullWidthA + ".txt",
                                                            halfWidthA + ".txt"}));
}

// By the names' characters in upper case, not by their bytes: full-width
// a U+FF41 sorts as U+FF21, before the full-width bracket U+FF3B (whose
// bytes 81 6D come before 82 81), and ASCII comes before all double-byte
// names.
TEST_F(Listing, JapaneseNamesByTheirCharactersInUpperCase) {
  if (!JapaneseCodePage())
    GTEST_SKIP() << "needs the Japanese ANSI code page (932)";
  const std::vector<std::string> inOrder = {
      "_.txt",        "~.txt",
      "\x83\x41.txt",  // katakana A U+30A2
      "\x88\x9F.txt",  // kanji U+4E9C
      "\x82\x81.txt",  // full-width a U+FF41
      "\x81\x6D.txt",  // full-width [ U+FF3B
      "\x81\x60.txt",  // full-width ~ U+FF5E
      "\xB1.txt",      // half-width katakana A U+FF71
  };
  for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it)
    world().MakeFile(Path(*it), "");
  EXPECT_EQ(Names(Path("*.txt")), inOrder);
}

TEST_F(Listing, EmptyFolderStillGivesItsDots) {
  world().MakeFolder(Path("empty"));
  EXPECT_EQ(Names(Path("empty\\*.*")), (std::vector<std::string>{".", ".."}));
}

// The listing without best fit gives every name the code page holds as
// the ANSI listing does, and marks the one it cannot hold, its characters as
// "?", where the ANSI listing hands back a look-alike.
TEST_F(Listing, WithoutBestFitMarksANameTheCodePageCannotHold) {
  world().MakeFile(Path("plain.txt"), "p");
  world().MakeFolder(Path("Sub"));
  world().MakeFileNotInCodePage(world().Folder());
  std::set<std::pair<std::string, bool>> found;
  platform::ErrorOr<platform::FindFirstResult> first = os().FindFirstFileNoBestFit(Path("*.*"));
  ASSERT_TRUE(first);
  found.emplace(first->data.fileName, first->data.nameHeldExactly);
  platform::ErrorOr<platform::FindData> next = os().FindNextFileNoBestFit(first->search.get());
  for (; next; next = os().FindNextFileNoBestFit(first->search.get())) {
    found.emplace(next->fileName, next->nameHeldExactly);
    if (next->fileName == "Sub") {
      EXPECT_NE(next->attributes & win::kFileAttributeDirectory, 0u);
    }
  }
  EXPECT_EQ(next.error(), win::kErrorNoMoreFiles);
  EXPECT_EQ(
      found,
      (std::set<std::pair<std::string, bool>>{
          {".", true}, {"..", true}, {"??data.txt", false}, {"plain.txt", true}, {"Sub", true}}));
  EXPECT_EQ(List(Path("*.*")).size(), found.size());
}

TEST_F(Listing, WithoutBestFitFailsAsTheAnsiListingDoes) {
  EXPECT_EQ(os().FindFirstFileNoBestFit(Path("*.none")).error(), win::kErrorFileNotFound);
  EXPECT_EQ(os().FindFirstFileNoBestFit(Path("missing\\*.*")).error(), win::kErrorPathNotFound);
}

}  // namespace
}  // namespace contract

// The fake's own Windows rules, which the other tests lean on.
#include "tests/unit/fake_platform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform_calls.h"
#include "platform/proxy_platform.h"
#include "platform/win_constants.h"
#include "tests/unit/machine_changes.h"

namespace fake {
namespace {

struct SharingCase {
  const char* name;
  std::uint32_t heldAccess, heldShare, wantedAccess, wantedShare;
  bool opens;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SharingCase& c, std::ostream* out) {
  *out << c.name;
}

class SharingRule : public testing::TestWithParam<SharingCase> {};

TEST_P(SharingRule, OpenFollowsBothShareModes) {
  const SharingCase& c = GetParam();
  FakePlatform os;
  os.AddFile("C:\\f.sys", "x");
  os.HoldOpen("C:\\f.sys", c.heldAccess, c.heldShare);
  const platform::ErrorOr<platform::UniqueKernelHandle> file =
      os.CreateFileA("C:\\f.sys", c.wantedAccess, c.wantedShare, win::kOpenExisting, 0);
  EXPECT_EQ(file.ok(), c.opens);
  if (!c.opens) {
    EXPECT_EQ(file.error(), win::kErrorSharingViolation);
  }
}

constexpr std::uint32_t R = win::kGenericRead, W = win::kGenericWrite;
constexpr std::uint32_t SR = win::kFileShareRead, SW = win::kFileShareWrite;

INSTANTIATE_TEST_SUITE_P(
    Cases, SharingRule,
    testing::Values(SharingCase{"ReaderSharingReadAllowsReader", R, SR, R, SR, true},
                    SharingCase{"WriterBlocksReaderNotSharingWrite", W, SR | SW, R, SR, false},
                    SharingCase{"WriterSharingNothingBlocksReader", W, 0, R, SR | SW, false},
                    SharingCase{"WriterSharingReadAllowsReaderSharingWrite", W, SR, R, SR | SW,
                                true},
                    SharingCase{"ReaderNotSharingReadBlocksReader", R, SW, R, SR | SW, false}),
    [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

TEST(FakeFiles, PathsIgnoreCaseAndDoubledBackslashes) {
  FakePlatform os;
  os.AddFile("C:\\Pkg\\Drv.sys");
  EXPECT_TRUE(os.PathFileExistsA("c:\\PKG\\\\drv.SYS"));
  EXPECT_TRUE(os.PathFileExistsA("C:\\pkg\\"));
  EXPECT_FALSE(os.PathFileExistsA("C:\\pkg\\drv"));
}

// Every name of a listing, or none when the first call fails.
std::vector<std::string> ListedNames(FakePlatform& os, const std::string& pattern) {
  std::vector<std::string> names;
  platform::ErrorOr<platform::FindFirstResult> first = os.FindFirstFileA(pattern);
  if (!first)
    return names;
  names.push_back(first->data.fileName);
  platform::ErrorOr<platform::FindData> next = os.FindNextFileA(first->search.get());
  for (; next; next = os.FindNextFileA(first->search.get()))
    names.push_back(next->fileName);
  EXPECT_EQ(next.error(), win::kErrorNoMoreFiles);
  return names;
}

TEST(FakeFiles, ListingGivesDotsThenChildrenInUpperCaseOrderOrCreationOrder) {
  FakePlatform os;
  os.AddFile("C:\\pkg\\b.sys");
  os.AddFolder("C:\\pkg\\sub");
  os.AddFile("C:\\pkg\\a.SYS");
  os.AddFile("C:\\pkg\\sub\\c.sys");
  os.AddFile("C:\\pkg\\a_b.sys");
  EXPECT_EQ(ListedNames(os, "C:\\pkg\\*.*"),
            (std::vector<std::string>{".", "..", "a.SYS", "a_b.sys", "b.sys", "sub"}));
  os.files.listInCreationOrder = true;
  EXPECT_EQ(ListedNames(os, "C:\\pkg\\*.*"),
            (std::vector<std::string>{".", "..", "b.sys", "sub", "a.SYS", "a_b.sys"}));
  EXPECT_EQ(os.FindFirstFileA("C:\\pkg\\*.txt").error(), win::kErrorFileNotFound);
  EXPECT_EQ(os.FindFirstFileA("C:\\none\\*.*").error(), win::kErrorPathNotFound);
  EXPECT_TRUE(os.AllHandlesClosed());
}

TEST(FakeProfile, ReadsLikeGetPrivateProfileString) {
  FakePlatform os;
  os.AddFile("C:\\a.ini",
             "[Other]\r\nKey=wrong\r\n  [ product ]  \r\n  KEY  =  a value  \r\nQuoted=\" q \"\r\n"
             "Empty=\r\n");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "key", "d", 256, "C:\\a.ini"), "a value");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "Quoted", "d", 256, "C:\\a.ini"), " q ");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "Empty", "d", 256, "C:\\a.ini"), "");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "Missing", "d", 256, "C:\\a.ini"), "d");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "Key", "d", 4, "C:\\a.ini"), "a v");
  EXPECT_EQ(os.GetPrivateProfileStringA("Product", "Key", "dflt", 256, "C:\\none.ini"), "dflt");
}

TEST(FakeRegistry, QueryReportsSizeThenMoreDataThenCopies) {
  FakePlatform os;
  os.registry.SetString("SOFTWARE\\K", "V", "abc");
  platform::ErrorOr<platform::UniqueRegKey> key =
      os.RegOpenKeyExA(platform::RegRoot::kLocalMachine, "software\\k", 0, win::kKeyRead);
  ASSERT_TRUE(key);
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os.RegQueryValueExA(key->get(), "v", true, nullptr, 0);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->type, win::kRegSz);
  EXPECT_EQ(sized->size, 4u);
  unsigned char buffer[4] = {};
  EXPECT_EQ(os.RegQueryValueExA(key->get(), "V", false, buffer, 3).error(), win::kErrorMoreData);
  EXPECT_TRUE(os.RegQueryValueExA(key->get(), "V", false, buffer, 4));
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "abc");
  key->reset();
  EXPECT_TRUE(os.AllHandlesClosed());
}

TEST(FakeFailures, FailAfterLetsCallsPassThenFailsOnlyThatOperation) {
  FakePlatform os;
  os.AddFile("C:\\a.sys", "x");
  os.FailAfter(fake::Op::kCopyFileA, 1, 1, 32);
  EXPECT_TRUE(os.CopyFileA("C:\\a.sys", "C:\\b.sys", false));
  EXPECT_EQ(os.CopyFileA("C:\\a.sys", "C:\\c.sys", false).error(), 32u);
  EXPECT_TRUE(os.PathFileExistsA("C:\\b.sys"));
  EXPECT_TRUE(os.CopyFileA("C:\\a.sys", "C:\\d.sys", false));
  EXPECT_EQ(os.journal.back(), "CopyFileA");
}

// The journal and beforeCall name each call as Win32 does; the table of
// names must follow the enum from its first entry to its last.
TEST(FakeFailures, EachOperationIsJournaledByItsOwnName) {
  FakePlatform os;
  os.FailNext(fake::Op::kMkdir);
  EXPECT_FALSE(os._mkdir("C:\\dir"));
  EXPECT_EQ(os.journal, std::vector<std::string>{"_mkdir"});
  EXPECT_STREQ(OperationName(fake::Op::kGetCommandLineA), "GetCommandLineA");
  EXPECT_STREQ(OperationName(fake::Op::kAccess), "_access");
  EXPECT_STREQ(OperationName(fake::Op::kDispatchMessageA), "DispatchMessageA");
}

// The model has the single bytes of its code pages as Windows has them:
// 1252's signs in place of the C1 controls, 932's half-width katakana.
TEST(FakeText, SingleBytesReadAsTheCodePageHasThem) {
  FakePlatform os;
  EXPECT_EQ(os.AnsiToUtf8("\xE9\x80\x9F").value_or("error"), "\xC3\xA9\xE2\x82\xAC\xC5\xB8");
  os.locale.codePage = text::CodePage::ShiftJis();
  EXPECT_EQ(os.AnsiToUtf8("a\xB1\xDF").value_or("error"), "a\xEF\xBD\xB1\xEF\xBE\x9F");
}

// A run that must change nothing is checked by the journal; a call that
// changes the machine only with some arguments needs its records read too.
TEST(PlatformCalls, EachCallThatChangesWithSomeArgumentsHasItsCheck) {
  EXPECT_EQ(CallsWithoutArgumentCheck(), std::vector<std::string>{});
}

TEST(PlatformCalls, EachNameStandsForOneCall) {
  std::set<std::string> names;
  for (const platform::CallInfo& call : platform::kPlatformCalls)
    EXPECT_TRUE(names.insert(call.name).second) << call.name;
  EXPECT_EQ(platform::FindCall("MoveFileExA")->effect, platform::CallEffect::kChanges);
  EXPECT_EQ(platform::FindCall("NoSuchCall"), nullptr);
}

// What the changes check sees: a change, a box, an open to write; not an
// open to read.
TEST(PlatformCalls, ChangingCallsAreThoseThatChangeTheMachineOrTheScreen) {
  FakePlatform os;
  os.AddFile("C:\\pkg\\drv.sys", "driver");
  (void)os.CreateFileA("C:\\pkg\\drv.sys", win::kGenericRead, win::kFileShareRead,
                       win::kOpenExisting, 0);
  (void)os.GetFileAttributesA("C:\\pkg\\drv.sys");
  EXPECT_EQ(ChangingCallsMade(os), std::vector<std::string>{});
  (void)os.CreateFileA("C:\\pkg\\new.txt", win::kGenericWrite, 0, win::kCreateNew, 0);
  (void)os.MessageBoxA(WindowHandle{}, "text", "caption", 0);
  (void)os._mkdir("C:\\pkg\\sub");
  EXPECT_EQ(ChangingCallsMade(os),
            (std::vector<std::string>{"CreateFileA", "MessageBoxA", "_mkdir"}));
}

// The log holds every call in order with its arguments and outcome; a
// query by operation sees only that operation's calls.
TEST(CallLog, KeepsEachCallsArgumentsAndOutcomeByOperation) {
  FakePlatform os;
  os.AddFile("C:\\pkg\\a.txt", "a");
  os.FailNext(fake::Op::kCopyFileA, 1, win::kErrorSharingViolation);
  (void)os.CopyFileA("C:\\pkg\\a.txt", "C:\\pkg\\b.txt", true);
  (void)os.GetFileAttributesA("C:\\pkg\\a.txt");
  (void)os.CopyFileA("C:\\pkg\\a.txt", "C:\\pkg\\c.txt", false);
  (void)os.CopyFileA("C:\\pkg\\none.txt", "C:\\pkg\\d.txt", false);

  ASSERT_EQ(os.calls.All().size(), 4u);
  EXPECT_EQ(os.calls.All()[0].error, win::kErrorSharingViolation);
  EXPECT_EQ(os.calls.All()[3].error, win::kErrorFileNotFound);
  EXPECT_EQ(os.calls.Count(fake::Op::kCopyFileA), 3u);
  const auto copies = os.calls.Of<fake::Op::kCopyFileA>();
  const auto& [source, destination, failIfExists] = copies[0];
  EXPECT_EQ(source, "C:\\pkg\\a.txt");
  EXPECT_EQ(destination, "C:\\pkg\\b.txt");
  EXPECT_TRUE(failIfExists);
  EXPECT_EQ(os.calls.Each<fake::arg::CopyFileA::destination>(fake::Calls::kSucceeded),
            std::vector<std::string>{"C:\\pkg\\c.txt"});
  EXPECT_EQ((os.calls.Each<fake::arg::GetFileAttributesA::path, fake::arg::CopyFileA::source>()),
            (std::vector<std::string>{"C:\\pkg\\a.txt", "C:\\pkg\\a.txt", "C:\\pkg\\a.txt",
                                      "C:\\pkg\\none.txt"}));

  // A call under way when the log is cleared gives its outcome to nothing.
  os.beforeCall = [&os](const std::string&) { os.calls.Clear(); };
  (void)os.DeleteFileA("C:\\pkg\\none.txt");
  EXPECT_TRUE(os.calls.All().empty());
}

// A decorator on the reading base must write every call that is not a
// plain read itself: left out, it cannot be made. The what-if platform is one.
static_assert(std::is_abstract_v<platform::ReadThroughPlatform>);
static_assert(!std::is_abstract_v<platform::ProxyPlatform>);

// A decorator that changes nothing gives the answers of what it wraps, and
// the wrapped platform sees each call.
TEST(ProxyPlatform, ForwardsEveryCallUnchanged) {
  FakePlatform os;
  os.AddFile("C:\\pkg\\drv.sys", "driver");
  os.locale.systemLcid = 1041;
  platform::ProxyPlatform proxy(os);
  EXPECT_TRUE(proxy.PathFileExistsA("C:\\pkg\\drv.sys"));
  EXPECT_EQ(proxy.GetSystemDefaultLCID(), 1041u);
  EXPECT_EQ(proxy.MoveFileExA("C:\\pkg\\drv.sys", "C:\\pkg\\x.tmp", 0).ok(), true);
  EXPECT_EQ(os.journal,
            (std::vector<std::string>{"PathFileExistsA", "GetSystemDefaultLCID", "MoveFileExA"}));
}

}  // namespace
}  // namespace fake

#include "run/module_directory.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_platform.h"

namespace run {
namespace {

#define HYO "\x95\x5C"  // Shift_JIS, trail byte 0x5C

struct DirectoryCase {
  const char* name;
  bool shiftJis;
  std::string modulePath;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DirectoryCase& c, std::ostream* out) {
  *out << c.name;
}

class ModuleDirectoryPaths : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ModuleDirectoryPaths, GivesDriveAndFolderWithItsSeparator) {
  const DirectoryCase& c = GetParam();
  fake::FakePlatform os;
  if (c.shiftJis)
    os.locale.codePage = text::CodePage::ShiftJis();
  os.startup.moduleFileName = c.modulePath;
  std::string directory = "old";
  EXPECT_TRUE(GetModuleDirectory(os, directory));
  EXPECT_EQ(directory, c.expected);
  EXPECT_EQ((os.calls
                 .Each<fake::arg::GetModuleFileNameA::bufferChars,
                       fake::arg::GetModuleFileNameNoBestFit::bufferChars>()
                 .front()),
            260u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleDirectoryPaths,
    testing::Values(DirectoryCase{"Folder", false, "C:\\setup\\pkg\\x.exe", "C:\\setup\\pkg\\"},
                    DirectoryCase{"DriveRoot", false, "D:\\x.exe", "D:\\"},
                    DirectoryCase{"NetworkPath", false, "\\\\server\\share\\pkg\\x.exe",
                                  "\\\\server\\share\\pkg\\"},
                    DirectoryCase{"ForwardSlash", false, "C:/setup/x.exe", "C:/setup/"},
                    DirectoryCase{"ShiftJisFolder", true, "C:\\" HYO "\\x.exe", "C:\\" HYO "\\"},
                    // The file name's trail byte 0x5C is no separator in Shift_JIS...
                    DirectoryCase{"ShiftJisFileName", true, "C:\\pkg\\" HYO ".exe", "C:\\pkg\\"},
                    // ...but is one in a single-byte code page.
                    DirectoryCase{"SingleByteFileName", false, "C:\\pkg\\" HYO ".exe",
                                  "C:\\pkg\\\x95\\"}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });

TEST(ModuleDirectory, UnreadableModulePathFailsAndLeavesTheTextAlone) {
  fake::FakePlatform os;
  os.startup.moduleFileName.clear();
  std::string directory = "untouched";
  EXPECT_FALSE(GetModuleDirectory(os, directory));
  EXPECT_EQ(directory, "untouched");
}

// A folder made from a cut path, or from a directory part cut to 255, would
// be a folder that is not the program's: both fail instead.
TEST(ModuleDirectory, PathsBeyondTheAnsiLimitsFail) {
  // No drive, so that a directory part of 256 characters fits the path limit.
  const std::string overSplitLimit = "\\" + std::string(249, 'a') + "\\bbbb\\";
  ASSERT_EQ(overSplitLimit.size(), 256u);
  const std::string atSplitLimit = "\\" + std::string(253, 'a') + "\\";
  ASSERT_EQ(atSplitLimit.size(), 255u);
  // 148 Japanese characters are 278 bytes in Shift_JIS.
  std::string japanese = "C:\\t1\\";
  for (int i = 0; i < 148; ++i)
    japanese += i == 74 ? "\\" : "\x82\xA0";
  struct Case {
    const char* name;
    std::string modulePath;
    bool found;
  } cases[] = {
      {"directory part at 255", atSplitLimit + "x", true},
      {"directory part at 256", overSplitLimit + "x", false},
      {"path of 259", "C:" + atSplitLimit + "xy", true},
      {"path of 260", "C:" + atSplitLimit + "xyz", false},
      {"Japanese path over 259 bytes", japanese + "\\Ambrel.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform os;
    os.locale.codePage = text::CodePage::ShiftJis();
    os.startup.moduleFileName = c.modulePath;
    std::string directory = "untouched";
    EXPECT_EQ(GetModuleDirectory(os, directory), c.found);
    if (!c.found) {
      EXPECT_EQ(directory, "untouched");
    }
  }
}

}  // namespace
}  // namespace run

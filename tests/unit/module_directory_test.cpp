#include "common/module_directory.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_platform.h"

namespace common {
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
    os.locale.codePage = CodePage::ShiftJis();
  os.startup.moduleFileName = c.modulePath;
  for (LongDirectory policy : {LongDirectory::kGiveEmpty, LongDirectory::kTruncate}) {
    std::string directory = "old";
    EXPECT_TRUE(GetModuleDirectory(os, directory, policy));
    EXPECT_EQ(directory, c.expected);
  }
  EXPECT_EQ(os.startup.moduleFileNameBufferSizes.front(), 260u);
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
  EXPECT_FALSE(GetModuleDirectory(os, directory, LongDirectory::kGiveEmpty));
  EXPECT_EQ(directory, "untouched");
}

TEST(ModuleDirectory, DirectoryPartOverTheSplitLimit) {
  // No drive, so that a directory part of 257 characters fits the path limit.
  const std::string longDirectory = "\\" + std::string(250, 'a') + "\\bbbb\\";
  ASSERT_EQ(longDirectory.size(), 257u);
  const std::string limitDirectory = "\\" + std::string(253, 'a') + "\\";
  ASSERT_EQ(limitDirectory.size(), 255u);
  struct Case {
    std::string directoryPart;
    LongDirectory policy;
    std::string expected;
  } cases[] = {
      {longDirectory, LongDirectory::kGiveEmpty, ""},
      {longDirectory, LongDirectory::kTruncate, longDirectory.substr(0, 255) + "\\"},
      {limitDirectory, LongDirectory::kGiveEmpty, limitDirectory},
      {limitDirectory, LongDirectory::kTruncate, limitDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.directoryPart.size() << " characters, policy " << static_cast<int>(c.policy));
    fake::FakePlatform os;
    os.startup.moduleFileName = c.directoryPart + "x";
    std::string directory = "old";
    EXPECT_TRUE(GetModuleDirectory(os, directory, c.policy));
    EXPECT_EQ(directory, c.expected);
  }
}

}  // namespace
}  // namespace common

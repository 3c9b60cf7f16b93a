#include "corvenna/installer_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"

namespace corvenna {
namespace {

// Ends with a backslash, as the settings reader is given it; kIniPath is this text with the file
// name added, and the two must stay in step.
constexpr char kModuleDirectory[] = "C:\\pack\\";
constexpr char kIniPath[] = "C:\\pack\\Tessaly.ini";
// The uninstall key itself, which an empty product code names.
const std::string kUninstall = fake::HostKey("");
constexpr char kGuid[] = "{G}";

// ---------------------------------------------------------------- Tessaly.ini

TEST(ReadInstallerSettings, MissingFileOrKeysGiveTheDefaults) {
  // The second row has the right keys under another section. The third has near misses in the
  // section that is read, so a match by prefix, Nordane_Options for Nordane_Option, would show.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no Tessaly.ini
  } cases[] = {
      {"no file", std::nullopt},
      {"other section", fake::IniText({{"ProductGUID", kGuid}, {"AddVEK", "1"}}, "Setup")},
      {"other keys", fake::IniText({{"Product", kGuid}, {"Nordane_Options", "/x"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform os;
    if (c.file)
      os.AddFile(kIniPath, *c.file);
    const InstallerSettings settings = ReadInstallerSettings(os, kModuleDirectory);
    EXPECT_EQ(settings.ProductGUID, "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}");
    EXPECT_EQ(settings.Nordane_Option, "");
    EXPECT_EQ(settings.AddVEK, "0");
  }
}

TEST(ReadInstallerSettings, ReadsTheThreeKeysBesideTheProgramWithBufferSize255) {
  fake::FakePlatform os;
  os.AddFile(
      kIniPath,
      fake::IniText({{"ProductGUID", kGuid}, {"Nordane_Option", "/lang ja"}, {"AddVEK", "1"}}));
  const InstallerSettings settings = ReadInstallerSettings(os, kModuleDirectory);
  EXPECT_EQ(settings.ProductGUID, kGuid);
  EXPECT_EQ(settings.Nordane_Option, "/lang ja");
  EXPECT_EQ(settings.AddVEK, "1");

  const char* const keys[] = {"ProductGUID", "Nordane_Option", "AddVEK"};
  const char* const defaults[] = {"{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}", "", "0"};
  const auto reads =
      (os.calls
           .Of<fake::Op::kGetPrivateProfileStringA, fake::Op::kGetPrivateProfileStringNoBestFit>());
  ASSERT_EQ(reads.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [section, key, defaultValue, bufferSize, path] = reads[i];
    EXPECT_EQ(section, "Product");
    EXPECT_EQ(key, keys[i]);
    EXPECT_EQ(defaultValue, defaults[i]);
    EXPECT_EQ(bufferSize, 255u);
    EXPECT_EQ(path, kIniPath);
  }
}

TEST(ReadInstallerSettings, TrimsWhiteSpaceTheProfileReaderLeaves) {
  // The profile reader strips blanks itself, except inside quotation marks,
  // and never strips vertical tabs or form feeds.
  struct Case {
    // The raw text after the equals sign. In the third row the reader takes off the quotation
    // marks, then the leading tab and the last blank are trimmed, while the two blanks inside
    // stay.
    const char* written;
    const char* stored;
  } cases[] = {
      {"\" 1 \"", "1"},
      {"\v\f1\f\v", "1"},
      {"\"\t/a  /b \"", "/a  /b"},
      {"\" \"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    fake::FakePlatform os;
    os.AddFile(kIniPath, "[Product]\r\nNordane_Option=" + std::string(c.written) + "\r\n");
    EXPECT_EQ(ReadInstallerSettings(os, kModuleDirectory).Nordane_Option, c.stored);
  }
}

TEST(ReadInstallerSettings, PresentButEmptyProductCodeIsEmptyNotTheDefault) {
  fake::FakePlatform os;
  // Both keys are present with nothing after the equals sign. A default stands in for an absent
  // key only, so AddVEK becomes empty here and not "0".
  os.AddFile(kIniPath, fake::IniText({{"ProductGUID", ""}, {"AddVEK", ""}}));
  const InstallerSettings settings = ReadInstallerSettings(os, kModuleDirectory);
  EXPECT_EQ(settings.ProductGUID, "");
  EXPECT_EQ(settings.AddVEK, "");
}

// ---------------------------------------------------------------- InstallPath0

class LookUpInstallPathTest : public testing::Test {
 protected:
  // Runs after failed lookups as well, so a key left open on a not-found path fails the test.
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  // Runs the lookup with an output text that must stay as it was on failure.
  bool Find(const std::string& productCode = kGuid) {
    path = "untouched";
    // Folds every result other than kFound into false; the tests here don't tell the kinds of
    // failure apart.
    return LookUpInstallPath(os, productCode, path) == InstallPathLookup::kFound;
  }
  fake::FakePlatform os;
  std::string path;
};

TEST_F(LookUpInstallPathTest, KeepsTheValueExactlyAsStored) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"trailing backslash", win::kRegSz, std::string("C:\\Tarnwick\\\0", 13), "C:\\Tarnwick\\"},
      {"no trailing backslash", win::kRegSz, std::string("C:\\Tarnwick\0", 12), "C:\\Tarnwick"},
      {"blanks kept", win::kRegSz, std::string(" C:\\T \\ \0", 9), " C:\\T \\ "},
      {"up to the first zero", win::kRegSz, std::string("C:\\T\\\0old", 9), "C:\\T\\"},
      {"no terminator", win::kRegSz, "C:\\T\\", "C:\\T\\"},
      {"type not looked at", win::kRegBinary, std::string("C:\\T\\\0", 6), "C:\\T\\"},
      {"259 characters", win::kRegSz, std::string(259, 'p') + '\0', std::string(259, 'p')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a value stored by an earlier row could answer the lookup of a later one.
    os.registry.keys.clear();
    os.registry.SetValue(fake::HostKey(kGuid), "InstallPath0", c.type, c.bytes);
    EXPECT_TRUE(Find());
    EXPECT_EQ(path, c.expected);
  }
}

TEST_F(LookUpInstallPathTest, NotFoundLeavesTheOutputAlone) {
  const std::string key = fake::HostKey(kGuid);
  struct Case {
    const char* name;
    // Puts the registry into the state of the row. The "over 260 bytes" row stores 260 characters,
    // which with the terminator is one byte more than the buffer takes.
    std::function<void(fake::RegistryState&)> arrange;
  } cases[] = {
      {"no uninstall entry", [](fake::RegistryState&) {}},
      {"no value", [&](fake::RegistryState& r) { r.SetString(key, "InstallLocation", "C:\\T\\"); }},
      {"present but empty", [&](fake::RegistryState& r) { r.SetString(key, "InstallPath0", ""); }},
      {"empty without terminator",
       [&](fake::RegistryState& r) { r.SetValue(key, "InstallPath0", win::kRegSz, ""); }},
      {"over 260 bytes",
       [&](fake::RegistryState& r) { r.SetString(key, "InstallPath0", std::string(260, 'p')); }},
      {"read refused",
       [&](fake::RegistryState& r) {
         // The value is stored first, so the refused read alone is what makes the lookup fail.
         r.SetString(key, "InstallPath0", "C:\\T\\");
         r.DenyRead(key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.registry.keys.clear();
    c.arrange(os.registry);
    EXPECT_FALSE(Find());
    EXPECT_EQ(path, "untouched");
  }
}

TEST_F(LookUpInstallPathTest, OpensTheUninstallEntryForReadingAndReads260Bytes) {
  os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", "C:\\T\\");
  EXPECT_TRUE(Find());
  const auto opens = os.calls.Of<fake::Op::kRegOpenKeyExA>();
  ASSERT_EQ(opens.size(), 1u);
  const auto& [root, subKey, options, samDesired] = opens[0];
  EXPECT_EQ(root, platform::RegRoot::kLocalMachine);
  EXPECT_EQ(subKey, fake::HostKey(kGuid));
  EXPECT_EQ(options, 0u);
  EXPECT_EQ(samDesired, win::kKeyRead);
  const auto queries =
      (os.calls.Of<fake::Op::kRegQueryValueExA, fake::Op::kRegQueryValueExNoBestFit>());
  ASSERT_EQ(queries.size(), 1u);
  const auto& [key, valueName, wantType, data, dataSize] = queries[0];
  EXPECT_EQ(valueName, "InstallPath0");
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(dataSize, 260u);
}

TEST_F(LookUpInstallPathTest, EmptyProductCodeReadsTheUninstallKeyItself) {
  os.registry.SetString(kUninstall, "InstallPath0", "C:\\Odd\\");
  EXPECT_TRUE(Find(""));
  EXPECT_EQ(path, "C:\\Odd\\");
  ASSERT_EQ(os.calls.Count(fake::Op::kRegOpenKeyExA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::RegOpenKeyExA::subKey>()[0], kUninstall);
}

}  // namespace
}  // namespace corvenna

// packcheck's value-too-long against the programs themselves: for every key
// of both settings files, a value as long as the program keeps is read
// whole and not reported, one byte more is cut and reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ambrel/command_list.h"
#include "ambrel/setup_definition.h"
#include "corvenna/installer_settings.h"
#include "model/windows_model.h"
#include "packcheck/package_check.h"

namespace fs = std::filesystem;

namespace {

// Ends in a backslash because file names are appended to it as they are.
constexpr char kModuleDirectory[] = "C:\\pkg\\";

class ValueLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests that run at the same time apart.
    root_ = fs::temp_directory_path() /
            ("packcheck-limits-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "SRC");
    std::ofstream(root_ / "SRC" / "a.txt") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes [Product] key=value as the file, and says whether packcheck
  // reports the value as too long.
  bool Reported(const std::string& fileName, const std::string& key, const std::string& value) {
    // The loops call this many times on one folder, so both settings files go first and the value
    // under test is the only one packcheck can find.
    for (const char* name : {"Ambrel.ini", "Tessaly.ini"})
      fs::remove(root_ / name);
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // CheckPackage reads it. Binary mode keeps CR LF as written.
    std::ofstream(root_ / fileName, std::ios::binary) << Text(key, value);
    const packcheck::CheckReport report = packcheck::CheckPackage(root_, {});
    return std::any_of(report.findings.begin(), report.findings.end(),
                       [](const packcheck::Finding& f) { return f.code == "value-too-long"; });
  }

  static std::string Text(const std::string& key, const std::string& value) {
    return "[Product]\r\n" + key + "=" + value + "\r\n";
  }

  // The same file in the program's folder on the machine.
  static void PutBeside(model::WindowsModel& os, const std::string& fileName,
                        const std::string& key, const std::string& value) {
    os.AddFile(kModuleDirectory + fileName, Text(key, value));
  }

  fs::path root_;
};

// The lengths each side of the program's cut.
std::vector<std::size_t> LengthsAround(std::uint32_t bufferSize) {
  // A buffer of 256 gives 254, 255, 256 and 257. The terminating null takes one byte, so 255 is
  // the longest value kept whole. The size must be at least 2, or the unsigned subtraction wraps
  // round.
  return {bufferSize - 2u, bufferSize - 1u, bufferSize, bufferSize + 1u};
}

TEST_F(ValueLimits, AmbrelsTargetKeysAreReportedExactlyWhereAmbrelCutsThem) {
  for (const ambrel::TargetKey& target : ambrel::kTargetKeys) {
    for (std::size_t length : LengthsAround(target.bufferSize)) {
      SCOPED_TRACE(std::string(target.key) + " of " + std::to_string(length) + " bytes");
      const std::string value(length, '7');
      model::WindowsModel os;
      PutBeside(os, ambrel::kDefinitionFileName, target.key, value);
      ambrel::SetupDefinition definition;
      ambrel::ReadSetupDefinition(os, definition, kModuleDirectory);
      // The field is a member pointer from the table, so a key added to kTargetKeys is tested here
      // without a change.
      const bool cut = definition.*target.field != value;
      // The first check fixes where the program cuts, the second that packcheck agrees. Without
      // the first, both could move to a wrong length together and still match.
      EXPECT_EQ(cut, length > target.bufferSize - 1u);
      EXPECT_EQ(cut, Reported(ambrel::kDefinitionFileName, target.key, value));
    }
  }
}

TEST_F(ValueLimits, AmbrelsCommandsAreReportedExactlyWhereAmbrelCutsThem) {
  // The first and the last entry stand for the whole range of numbers.
  for (int number : {ambrel::kFirstEntry, ambrel::kLastEntry}) {
    const std::string key = ambrel::CommandKey(number);
    for (std::size_t length : LengthsAround(ambrel::kEntryBufferSize)) {
      SCOPED_TRACE(key + " of " + std::to_string(length) + " bytes");
      const std::string value(length, 'c');
      model::WindowsModel os;
      PutBeside(os, ambrel::kDefinitionFileName, key, value);
      // The call the command list makes for each entry.
      const bool cut =
          os.GetPrivateProfileStringA(
              ambrel::kDefinitionSection, key, ambrel::kEndMarker, ambrel::kEntryBufferSize,
              kModuleDirectory + std::string(ambrel::kDefinitionFileName)) != value;
      // Were the key not found, the call would give its default, kEndMarker; cut would then be
      // true for the short lengths too and this check would fail.
      EXPECT_EQ(cut, length > ambrel::kEntryBufferSize - 1u);
      EXPECT_EQ(cut, Reported(ambrel::kDefinitionFileName, key, value));
    }
  }
}

TEST_F(ValueLimits, CorvennasKeysAreReportedExactlyWhereCorvennaCutsThem) {
  for (const corvenna::SettingsKey& setting : corvenna::kSettingsKeys) {
    for (std::size_t length : LengthsAround(corvenna::kValueBufferSize)) {
      SCOPED_TRACE(std::string(setting.key) + " of " + std::to_string(length) + " bytes");
      const std::string value(length, '1');
      model::WindowsModel os;
      PutBeside(os, corvenna::kSettingsFileName, setting.key, value);
      const corvenna::InstallerSettings settings =
          corvenna::ReadInstallerSettings(os, kModuleDirectory);
      // A value that was read whole equals the text written, so any difference counts as a cut.
      const bool cut = settings.*setting.field != value;
      EXPECT_EQ(cut, length > corvenna::kValueBufferSize - 1u);
      EXPECT_EQ(cut, Reported(corvenna::kSettingsFileName, setting.key, value));
    }
  }
}

}  // namespace

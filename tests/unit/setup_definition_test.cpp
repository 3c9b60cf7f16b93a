#include "ambrel/setup_definition.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_platform.h"
#include "tests/unit/ini_text.h"

namespace ambrel {
namespace {

class ReadSetupDefinitionTest : public testing::Test {
 protected:
  // The directory ends in a backslash, and the file name is joined on without adding another.
  SetupDefinition Read(const std::string& moduleDirectory = "C:\\pkg\\") {
    SetupDefinition definition;
    ReadSetupDefinition(os, definition, moduleDirectory);
    return definition;
  }
  void WriteIni(const std::string& text) { os.AddFile("C:\\pkg\\Ambrel.ini", text); }
  fake::FakePlatform os;
};

TEST_F(ReadSetupDefinitionTest, MissingFileGivesEveryDefaultFromTheFileBesideTheProgram) {
  os.AddFile("C:\\other\\Ambrel.ini", fake::IniText({{"LocaleID", "1041"}}));
  const SetupDefinition d = Read();
  EXPECT_EQ(d.LocaleID, "NO_LOCALE_ID");
  EXPECT_EQ(d.ProductGUID, "NO_DATE");
  EXPECT_EQ(d.TargetFeature, "NO_FEATURE");
  EXPECT_EQ(d.TargetVersion_Max, "NO_VERSION");
  EXPECT_EQ(d.TargetVersion_Min, "NO_VERSION");

  const struct {
    const char* key;
    const char* defaultValue;
    std::uint32_t bufferSize;
  } expected[] = {
      {"LocaleID", "NO_LOCALE_ID", 256},        {"ProductGUID", "NO_DATE", 255},
      {"TargetFeature", "NO_FEATURE", 255},     {"TargetVersion_Max", "NO_VERSION", 255},
      {"TargetVersion_Min", "NO_VERSION", 255},
  };
  const auto reads =
      (os.calls
           .Of<fake::Op::kGetPrivateProfileStringA, fake::Op::kGetPrivateProfileStringNoBestFit>());
  ASSERT_EQ(reads.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].key);
    const auto& [section, key, defaultValue, bufferSize, path] = reads[i];
    EXPECT_EQ(section, "Product");
    EXPECT_EQ(key, expected[i].key);
    EXPECT_EQ(defaultValue, expected[i].defaultValue);
    EXPECT_EQ(bufferSize, expected[i].bufferSize);
    EXPECT_EQ(path, "C:\\pkg\\Ambrel.ini");
  }
}

// A default stands only for a key that is not there. An empty value has to stay empty, because
// later checks treat the two differently: an empty feature demands nothing, while a missing
// version bound fits no version.
TEST_F(ReadSetupDefinitionTest, PresentButEmptyKeysAreEmptyNotDefaults) {
  WriteIni(fake::IniText({{"LocaleID", ""},
                          {"ProductGUID", ""},
                          {"TargetFeature", ""},
                          {"TargetVersion_Max", ""},
                          {"TargetVersion_Min", ""}}));
  const SetupDefinition d = Read();
  EXPECT_EQ(d.LocaleID, "");
  EXPECT_EQ(d.ProductGUID, "");
  EXPECT_EQ(d.TargetFeature, "");
  EXPECT_EQ(d.TargetVersion_Max, "");
  EXPECT_EQ(d.TargetVersion_Min, "");
}

// The profile function removes one pair of quotation marks and leaves the blanks inside them, so
// the reader's own trimming has to take off blank, tab, \v and \f. The two blanks within "Full
// Pack" stay. Section and keys are written in another letter case here and must still be found.
TEST_F(ReadSetupDefinitionTest, ValuesAreTrimmedAtBothEndsAndKeepInnerBlanks) {
  // Quotation marks keep the profile function from stripping the blanks, so
  // these reach the program as written. A carriage return cannot: it ends
  // the line, as LF does.
  WriteIni(fake::IniText({{"localeid", "\" \t1041,1033\v\f \""},
                          {"PRODUCTGUID", "\"\v{G}\f\""},
                          {"TargetFeature", "\"  Full  Pack \""},
                          {"TargetVersion_Max", "  3.5.0  "},
                          {"TargetVersion_Min", "\t1.0\t"}},
                         "product"));
  const SetupDefinition d = Read();
  EXPECT_EQ(d.LocaleID, "1041,1033");
  EXPECT_EQ(d.ProductGUID, "{G}");
  EXPECT_EQ(d.TargetFeature, "Full  Pack");
  EXPECT_EQ(d.TargetVersion_Max, "3.5.0");
  EXPECT_EQ(d.TargetVersion_Min, "1.0");
}

// One byte of a buffer goes to the closing NUL: 256 bytes keep 255 characters of the 300, and 255
// keep 254. The rest is dropped without an error.
TEST_F(ReadSetupDefinitionTest, LongValuesAreCutToTheirBuffers) {
  const std::string value(300, 'x');
  WriteIni(fake::IniText({{"LocaleID", value},
                          {"ProductGUID", value},
                          {"TargetFeature", value},
                          {"TargetVersion_Max", value},
                          {"TargetVersion_Min", value}}));
  const SetupDefinition d = Read();
  EXPECT_EQ(d.LocaleID, std::string(255, 'x'));
  EXPECT_EQ(d.ProductGUID, std::string(254, 'x'));
  EXPECT_EQ(d.TargetFeature, std::string(254, 'x'));
  EXPECT_EQ(d.TargetVersion_Max, std::string(254, 'x'));
  EXPECT_EQ(d.TargetVersion_Min, std::string(254, 'x'));
}

TEST_F(ReadSetupDefinitionTest, PathIsTheModuleDirectoryWithTheFileNameJoinedOn) {
  os.AddFile("\\\\server\\share\\pkg\\Ambrel.ini", fake::IniText({{"LocaleID", "1041"}}));
  EXPECT_EQ(Read("\\\\server\\share\\pkg\\").LocaleID, "1041");
  EXPECT_EQ((os.calls
                 .Each<fake::arg::GetPrivateProfileStringA::path,
                       fake::arg::GetPrivateProfileStringNoBestFit::path>()
                 .front()),
            "\\\\server\\share\\pkg\\Ambrel.ini");
}

}  // namespace
}  // namespace ambrel

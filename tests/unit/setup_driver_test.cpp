#include "ambrel/setup_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/win_constants.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/ini_text.h"

namespace ambrel {
namespace {

constexpr char kGuid[] = "{G}";
const std::string kKey =
    std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;
constexpr std::uint32_t kInfo = win::kMbOk | win::kMbIconInformation;
constexpr std::uint32_t kError = win::kMbOk | win::kMbIconError;

// A machine on which every check passes and both install actions succeed.
struct Machine {
  Machine() {
    os.startup.moduleFileName = "C:\\pkg\\Ambrel.exe";
    os.locale.systemLcid = 1041;
    fake::AddAmbrelStringTable(os);
    os.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    os.registry.SetString(kKey, "InstallFeature", "Full");
    os.registry.SetString(kKey, "DisplayVersion", "3.5.0");
    os.AddFolder("C:\\Apps\\Host\\Prop");
    os.AddFile("C:\\pkg\\drv.sys", "driver", 0x01D5000000000000ull);
    os.AddProgram("C:\\pkg\\setup.exe");
  }
  void WriteIni() { os.AddFile("C:\\pkg\\Ambrel.ini", fake::IniText(ini)); }
  void Set(const std::string& key, const std::string& value) {
    for (auto& line : ini) {
      if (line.first == key)
        line.second = value;
    }
  }
  void Drop(const std::string& key) {
    ini.erase(std::remove_if(ini.begin(), ini.end(), [&](const auto& l) { return l.first == key; }),
              ini.end());
  }
  std::size_t Index(const std::string& operation) const {
    return std::find(os.journal.begin(), os.journal.end(), operation) - os.journal.begin();
  }

  fake::FakePlatform os;
  fake::IniLines ini = {{"LocaleID", "1041,1033"},    {"ProductGUID", kGuid},
                        {"TargetFeature", "Full"},    {"TargetVersion_Max", "4.0"},
                        {"TargetVersion_Min", "3.0"}, {"ExcecuteFile01", "setup.exe|/s"}};
};

struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(Machine&)> arrange;
  SetupResult result;
  std::uint32_t message;  // 0: no message box
  std::uint32_t style;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class OutcomeTable : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTable, OneMessageAndTheExitCode) {
  const OutcomeCase& c = GetParam();
  Machine m;
  c.arrange(m);
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, c.args), c.result);
  if (c.message == 0) {
    EXPECT_TRUE(m.os.ui.messageBoxes.empty());
    return;
  }
  ASSERT_EQ(m.os.ui.messageBoxes.size(), 1u);
  const fake::MessageBoxCall& box = m.os.ui.messageBoxes[0];
  EXPECT_EQ(box.text, fake::AmbrelText(1033, c.message));
  EXPECT_EQ(box.type, c.style);
  EXPECT_EQ(box.caption, "Ambrel");
  EXPECT_EQ(box.owner, common::WindowHandle{});
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

void Nothing(Machine&) {}
const std::vector<std::string> kNoArgs = {"Ambrel.exe"};

INSTANTIATE_TEST_SUITE_P(
    Results, OutcomeTable,
    testing::Values(
        OutcomeCase{"Completed", kNoArgs, Nothing, Completed, 102, kInfo},
        OutcomeCase{"LocaleRejected", kNoArgs, [](Machine& m) { m.os.locale.systemLcid = 2052; },
                    LocaleRejected, 104, kError},
        OutcomeCase{"NoDefinitionFile", kNoArgs,
                    [](Machine& m) { m.os.startup.moduleFileName = "C:\\other\\Ambrel.exe"; },
                    LocaleRejected, 104, kError},
        OutcomeCase{"ProductNotInstalled", kNoArgs, [](Machine& m) { m.os.registry.keys.clear(); },
                    ProductNotInstalled, 105, kError},
        OutcomeCase{"ModuleFolderUnavailable", kNoArgs,
                    [](Machine& m) {
                      // The framework has started; only the folder lookup fails.
                      m.os.beforeCall = [&m](const std::string& op) {
                        if (op == "ShowWindow")
                          m.os.FailAlways(fake::Op::kGetModuleFileNameA);
                      };
                    },
                    SetupFailed, 103, kError},
        OutcomeCase{"CommandFailed", kNoArgs,
                    [](Machine& m) { m.os.AddProgram("C:\\pkg\\setup.exe", 1); }, SetupFailed, 103,
                    kError},
        OutcomeCase{"DeploymentFailed", kNoArgs,
                    [](Machine& m) { m.os.Remove("C:\\Apps\\Host\\Prop"); }, SetupFailed, 103,
                    kError},
        OutcomeCase{"FeatureMismatch", kNoArgs, [](Machine& m) { m.Set("TargetFeature", "Lite"); },
                    FeatureMismatch, 105, kError},
        OutcomeCase{"VersionBoundMissing", kNoArgs, [](Machine& m) { m.Drop("TargetVersion_Min"); },
                    VersionIncompatible, 105, kError},
        OutcomeCase{"VersionBelowRange", kNoArgs,
                    [](Machine& m) { m.Set("TargetVersion_Min", "3.6"); }, VersionIncompatible, 105,
                    kError},
        OutcomeCase{"LaterVersion", kNoArgs, [](Machine& m) { m.Set("TargetVersion_Max", "3.4"); },
                    LaterVersionInstalled, 106, kError}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    QuietSwitch, OutcomeTable,
    testing::Values(
        OutcomeCase{"Quiet", {"Ambrel.exe", "/q"}, Nothing, Completed, 0, 0},
        OutcomeCase{"QuietAmongOthers", {"Ambrel.exe", "x", "/q", "-y"}, Nothing, Completed, 0, 0},
        OutcomeCase{"QuietTwice", {"Ambrel.exe", "/q", "/q"}, Nothing, Completed, 0, 0},
        OutcomeCase{"UpperCase", {"Ambrel.exe", "/Q"}, Nothing, Completed, 102, kInfo},
        OutcomeCase{"Minus", {"Ambrel.exe", "-q"}, Nothing, Completed, 102, kInfo},
        OutcomeCase{"LongerWord", {"Ambrel.exe", "/quiet"}, Nothing, Completed, 102, kInfo},
        OutcomeCase{"TrailingBlank", {"Ambrel.exe", "/q "}, Nothing, Completed, 102, kInfo},
        OutcomeCase{"ProgramNameIsNoSwitch", {"/q"}, Nothing, Completed, 102, kInfo},
        OutcomeCase{"ErrorsStillShown",
                    {"Ambrel.exe", "/q"},
                    [](Machine& m) { m.os.locale.systemLcid = 2052; },
                    LocaleRejected,
                    104,
                    kError},
        OutcomeCase{"FailureStillShown",
                    {"Ambrel.exe", "/q"},
                    [](Machine& m) { m.os.AddProgram("C:\\pkg\\setup.exe", 1); },
                    SetupFailed,
                    103,
                    kError}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(RunSetup, FrameworkStartFailureWritesTheShiftJisTextAndStopsAtOnce) {
  Machine m;
  m.WriteIni();
  m.os.startup.module = common::ModuleHandle{};
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q"}), FrameworkInitFailed);
  EXPECT_EQ(m.os.startup.stdoutBytes, fake::kFrameworkFailureStdout);
  ASSERT_EQ(m.os.ui.messageBoxes.size(), 1u);
  EXPECT_EQ(m.os.ui.messageBoxes[0].text, fake::AmbrelText(1033, 103));
  EXPECT_EQ(m.os.ui.messageBoxes[0].type, kError);
  EXPECT_TRUE(m.os.console.showWindowCalls.empty()) << "the console stays visible";
  EXPECT_TRUE(m.os.files.profileCalls.empty());
  EXPECT_TRUE(m.os.processes.shellExecutes.empty());
}

TEST(RunSetup, HidesTheConsoleBeforeReadingTheDefinition) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, kNoArgs), Completed);
  ASSERT_EQ(m.os.console.showWindowCalls.size(), 1u);
  EXPECT_EQ(m.os.console.showWindowCalls[0].window, m.os.console.window);
  EXPECT_EQ(m.os.console.showWindowCalls[0].command, win::kSwHide);
  EXPECT_LT(m.Index("ShowWindow"), m.Index("GetPrivateProfileStringA"));
}

TEST(RunSetup, ModuleFolderFailureReadsNoDefinition) {
  Machine m;
  m.WriteIni();
  m.os.beforeCall = [&m](const std::string& op) {
    if (op == "ShowWindow")
      m.os.FailAlways(fake::Op::kGetModuleFileNameA);
  };
  EXPECT_EQ(RunSetup(m.os, kNoArgs), SetupFailed);
  EXPECT_TRUE(m.os.files.profileCalls.empty());
  EXPECT_TRUE(m.os.registry.opens.empty());
}

TEST(RunSetup, MessagesAreJapaneseForAJapaneseUserInterface) {
  for (std::uint32_t lcid : {1041u, 2052u}) {
    SCOPED_TRACE(lcid);
    Machine m;
    m.os.ui.threadUiLanguage = 1041;
    m.os.locale.systemLcid = lcid;
    m.WriteIni();
    RunSetup(m.os, kNoArgs);
    ASSERT_EQ(m.os.ui.messageBoxes.size(), 1u);
    EXPECT_EQ(m.os.ui.messageBoxes[0].text, fake::AmbrelText(1041, lcid == 1041 ? 102 : 104));
  }
}

TEST(RunSetup, BothInstallActionsRunOnceInOrderWhateverTheFirstGives) {
  for (std::uint32_t exitCode : {0u, 1u}) {
    SCOPED_TRACE(exitCode);
    Machine m;
    m.os.AddProgram("C:\\pkg\\setup.exe", exitCode);
    m.WriteIni();
    EXPECT_EQ(RunSetup(m.os, kNoArgs), exitCode == 0 ? Completed : SetupFailed);
    EXPECT_EQ(m.os.processes.shellExecutes.size(), 1u);
    ASSERT_EQ(m.os.files.copies.size(), 1u);
    EXPECT_EQ(m.os.files.copies[0].destination, "C:\\Apps\\Host\\Prop\\drv_1.sys");
    EXPECT_LT(m.Index("ShellExecuteExA"), m.Index("CopyFileA"));
  }
}

TEST(RunSetup, FailedCheckSkipsBothInstallActions) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
  } cases[] = {
      {"locale", [](Machine& m) { m.os.locale.systemLcid = 2052; }},
      {"feature", [](Machine& m) { m.Set("TargetFeature", "Lite"); }},
      {"later version", [](Machine& m) { m.Set("TargetVersion_Max", "3.4"); }},
      {"earlier version", [](Machine& m) { m.Set("TargetVersion_Min", "3.6"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    c.arrange(m);
    m.WriteIni();
    EXPECT_NE(RunSetup(m.os, kNoArgs), Completed);
    EXPECT_TRUE(m.os.processes.shellExecutes.empty());
    EXPECT_TRUE(m.os.files.copies.empty());
    EXPECT_TRUE(m.os.files.findPatterns.empty());
  }
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

TEST(ResultMessageFor, ValuesOutsideTheTableReportTheGeneralFailure) {
  for (const std::int32_t value : {8, 100, -1, -2147483647 - 1}) {
    const ResultMessage shown = ResultMessageFor(static_cast<SetupResult>(value));
    EXPECT_EQ(shown.message, 103u) << value;
    EXPECT_EQ(shown.style, win::kMbOk | win::kMbIconError) << value;
  }
}

}  // namespace
}  // namespace ambrel

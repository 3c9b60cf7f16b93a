#include "corvenna/installer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/win_constants.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/ini_text.h"

namespace corvenna {
namespace {

constexpr char kGuid[] = "{G}";
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kManual[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\";
constexpr char kInstalledModel[] = "C:\\Tarnwick\\ja\\model.dat";

constexpr char kLocaleText[] = "It is not possible to install it in this OS.";
constexpr char kCopyText[] = "It failed in the copy of the model data. ";
constexpr char kUpdaterText[] = "It failed in the start of Nordane.exe.";
constexpr char kRegistryText[] = "It writes Registry failed.";
const std::string kHostText = fake::CorvennaText(1033, 104);

const std::vector<std::string> kArgs = {"Corvenna.exe", "1041"};

// A Japanese machine with Tarnwick in C:\Tarnwick and the pack in C:\pack,
// on which every step succeeds.
struct Machine {
  Machine() {
    os.startup.commandLine = "Corvenna.exe 1041";
    os.startup.moduleFileName = "C:\\pack\\Corvenna.exe";
    os.locale.systemLcid = 1041;
    fake::AddCorvennaStringTable(os);
    os.registry.SetString(kUninstall + std::string(kGuid), "InstallPath0", "C:\\Tarnwick\\");
    os.AddFolder("C:\\Tarnwick");
    // A folder first, so that a missing install folder fails at its creation.
    os.AddFile("C:\\pack\\SRC\\ja\\model.dat", "pack");
    os.AddProgram("C:\\Tarnwick\\Nordane.exe");
  }
  void WriteIni() { os.AddFile("C:\\pack\\Tessaly.ini", fake::IniText(ini)); }
  void Set(const std::string& key, const std::string& value) {
    for (auto& line : ini) {
      if (line.first == key)
        line.second = value;
    }
  }
  // The product's key refuses the Vek key, and its access list cannot be changed.
  void LockVekParent() {
    fake::RegKey& parent = os.registry.AddKey(kManual + std::string(kGuid));
    parent.refuseSubKeys = true;
    parent.grantedAccess = win::kKeyRead;
  }
  bool VekExists() { return os.registry.Find(kManual + std::string(kGuid) + "\\Vek") != nullptr; }
  bool ModelCopied() {
    const fake::FileEntry* entry = os.FindEntry(kInstalledModel);
    return entry != nullptr && entry->content == "pack";
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const fake::MessageBoxCall& box : os.ui.messageBoxes)
      texts.push_back(box.text);
    return texts;
  }
  std::size_t Index(const std::string& operation) const {
    return std::find(os.journal.begin(), os.journal.end(), operation) - os.journal.begin();
  }

  fake::FakePlatform os;
  fake::IniLines ini = {{"ProductGUID", kGuid}, {"Nordane_Option", "/lang ja"}, {"AddVEK", "1"}};
};

// ---------------------------------------------------------------- outcomes

struct OutcomeCase {
  const char* name;
  std::function<void(Machine&)> arrange;
  InstallerResult result;
  std::vector<std::string> boxes;  // in order
  std::string stdoutText;
  bool copied;
  bool updaterTried;
  bool vekCreated;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class Outcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, MessagesExitCodeAndWhatWasDone) {
  const OutcomeCase& c = GetParam();
  Machine m;
  c.arrange(m);
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), c.result);
  EXPECT_EQ(m.BoxTexts(), c.boxes);
  for (const fake::MessageBoxCall& box : m.os.ui.messageBoxes) {
    EXPECT_EQ(box.type, win::kMbOk | win::kMbIconWarning);
    EXPECT_EQ(box.caption, "Corvenna");
    EXPECT_EQ(box.owner, common::WindowHandle{});
  }
  EXPECT_EQ(m.os.startup.stdoutBytes, c.stdoutText);
  EXPECT_EQ(m.ModelCopied(), c.copied);
  EXPECT_EQ(m.os.processes.createProcesses.size(), c.updaterTried ? 1u : 0u);
  EXPECT_EQ(m.VekExists(), c.vekCreated);
  // Only string 104 is ever taken from the table.
  for (const fake::LoadStringCall& load : m.os.ui.loadStringCalls)
    EXPECT_EQ(load.id, 104u);
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

void Nothing(Machine&) {}
void LocaleRejected(Machine& m) {
  m.os.locale.systemLcid = 1033;
}
void HostMissing(Machine& m) {
  m.os.registry.keys.clear();
}
void UpdaterMissing(Machine& m) {
  m.os.processes.scripts.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Outcome,
    testing::Values(
        OutcomeCase{"Installed", Nothing, Installed, {}, "", true, true, true},
        OutcomeCase{"FrameworkUnavailable",
                    [](Machine& m) { m.os.startup.module = common::ModuleHandle{}; },
                    FrameworkUnavailable,
                    {},
                    fake::kFrameworkFailureStdout,
                    false,
                    false,
                    false},
        OutcomeCase{"ModuleFolderUnavailable",
                    [](Machine& m) {
                      // The framework has started; only the folder lookup fails.
                      m.os.beforeCall = [&m](const std::string& op) {
                        if (op == "ShowWindow")
                          m.os.FailAlways(fake::Op::kGetModuleFileNameA);
                      };
                    },
                    LaunchFailed,
                    {},
                    "Can not get the work directory!",
                    false,
                    false,
                    false},
        OutcomeCase{"LocaleRejectedHostMissing",
                    [](Machine& m) {
                      LocaleRejected(m);
                      HostMissing(m);
                    },
                    HostNotInstalled,
                    {kLocaleText, kHostText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"LocaleRejectedHostPresent",
                    LocaleRejected,
                    LocaleNotAccepted,
                    {kLocaleText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{
            "HostMissing", HostMissing, HostNotInstalled, {kHostText}, "", false, false, false},
        OutcomeCase{"InstallPathEmpty",
                    [](Machine& m) {
                      m.os.registry.SetString(kUninstall + std::string(kGuid), "InstallPath0", "");
                    },
                    HostNotInstalled,
                    {kHostText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"FolderCreationFailed",
                    [](Machine& m) {
                      m.os.registry.SetString(kUninstall + std::string(kGuid), "InstallPath0",
                                              "C:\\Gone\\");
                    },
                    FolderCreationFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"FileCopyFailed",
                    [](Machine& m) {
                      m.os.AddFile(kInstalledModel, "host");
                      m.os.HoldOpen(kInstalledModel, win::kGenericWrite, 0);
                    },
                    FileCopyFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"UpdaterFailsKeyStillWritten",
                    UpdaterMissing,
                    LaunchFailed,
                    {kUpdaterText},
                    "",
                    true,
                    true,
                    true},
        OutcomeCase{"UpdaterFailsNoKeyAsked",
                    [](Machine& m) {
                      UpdaterMissing(m);
                      m.Set("AddVEK", "0");
                    },
                    LaunchFailed,
                    {kUpdaterText},
                    "",
                    true,
                    true,
                    false},
        OutcomeCase{"UpdaterAndKeyFail",
                    [](Machine& m) {
                      UpdaterMissing(m);
                      m.LockVekParent();
                    },
                    RegistryWriteFailed,
                    {kUpdaterText, kRegistryText},
                    "",
                    true,
                    true,
                    false},
        OutcomeCase{"KeyFails",
                    [](Machine& m) { m.LockVekParent(); },
                    RegistryWriteFailed,
                    {kRegistryText},
                    "",
                    true,
                    true,
                    false}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(RunInstaller, EarlyFailuresTouchNothingElse) {
  const std::function<void(Machine&)> arrangements[] = {
      [](Machine& m) { m.os.startup.module = common::ModuleHandle{}; },
      [](Machine& m) {
        m.os.beforeCall = [&m](const std::string& op) {
          if (op == "ShowWindow")
            m.os.FailAlways(fake::Op::kGetModuleFileNameA);
        };
      },
  };
  for (const auto& arrange : arrangements) {
    Machine m;
    arrange(m);
    m.WriteIni();
    EXPECT_NE(RunInstaller(m.os, kArgs), Installed);
    EXPECT_TRUE(m.os.files.profileCalls.empty());
    EXPECT_TRUE(m.os.registry.opens.empty());
    EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "GetSystemDefaultLCID"), 0);
  }
}

TEST(RunInstaller, RunsTheStepsInOrderOnTheModuleFolderAndInstallPath) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  ASSERT_EQ(m.os.console.showWindowCalls.size(), 1u);
  EXPECT_EQ(m.os.console.showWindowCalls[0].window, m.os.console.window);
  EXPECT_EQ(m.os.console.showWindowCalls[0].command, win::kSwHide);
  EXPECT_EQ(m.os.files.profileCalls[0].path, "C:\\pack\\Tessaly.ini");
  EXPECT_EQ(m.os.files.findPatterns[0], "C:\\pack\\SRC\\*.*");
  ASSERT_EQ(m.os.processes.createProcesses.size(), 1u);
  EXPECT_EQ(m.os.processes.createProcesses[0].commandLine,
            "\"C:\\Tarnwick\\Nordane.exe\" /lang ja");
  EXPECT_LT(m.Index("ShowWindow"), m.Index("GetPrivateProfileStringA"));
  EXPECT_LT(m.Index("GetSystemDefaultLCID"), m.Index("RegOpenKeyExA"));
  EXPECT_LT(m.Index("CopyFileA"), m.Index("CreateProcessA"));
  EXPECT_LT(m.Index("CreateProcessA"), m.Index("RegCreateKeyExA"));
}

TEST(RunInstaller, HostMessageFollowsTheThreadLanguage) {
  Machine m;
  m.os.ui.threadUiLanguage = 1041;
  HostMissing(m);
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), HostNotInstalled);
  // 対象となるバージョンのTarnwickがインストールされていません。
  EXPECT_EQ(m.BoxTexts(), std::vector<std::string>{fake::CorvennaText(1041, 104)});
  EXPECT_EQ(m.os.ui.messageBoxes[0].caption, "Corvenna");
}

// ---------------------------------------------------------------- locale arguments

TEST(RunInstaller, LocaleArgumentsMustEqualTheSystemLocaleText) {
  struct Case {
    const char* name;
    std::uint32_t systemLcid;
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {"no arguments", 2052, {"Corvenna.exe"}, true},
      {"equal", 1041, {"Corvenna.exe", "1041"}, true},
      {"leading zero", 1041, {"Corvenna.exe", "01041"}, false},
      {"trailing blank", 1041, {"Corvenna.exe", "1041 "}, false},
      {"hexadecimal", 1041, {"Corvenna.exe", "0x411"}, false},
      {"traditional Spanish as modern", 1034, {"Corvenna.exe", "3082"}, true},
      {"traditional Spanish as itself", 1034, {"Corvenna.exe", "1034"}, false},
      {"second of two", 1041, {"Corvenna.exe", "1033", "1041"}, true},
      {"two in one argument", 1041, {"Corvenna.exe", "1033 1041"}, false},
      {"program name is no candidate", 1041, {"1041", "1033"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.os.locale.systemLcid = c.systemLcid;
    m.WriteIni();
    EXPECT_EQ(RunInstaller(m.os, c.args), c.accepted ? Installed : LocaleNotAccepted);
  }
}

TEST(RunInstaller, NoArgumentsDoNotEvenAskForTheSystemLocale) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe"}), Installed);
  EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "GetSystemDefaultLCID"), 0);
}

// ---------------------------------------------------------------- settings in the run

TEST(RunInstaller, OnlyAnAddVekOfOneRegistersTheKey) {
  struct Case {
    const char* written;  // nothing: no AddVEK line
    bool registers;
  } cases[] = {
      {"1", true},   {"\" 1 \"", true}, {"\v1\f", true}, {"0", false},     {"yes", false},
      {"11", false}, {"", false},       {"01", false},   {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written ? c.written : "missing");
    Machine m;
    if (c.written) {
      m.Set("AddVEK", c.written);
    } else {
      m.ini.pop_back();
    }
    m.WriteIni();
    EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
    EXPECT_EQ(m.os.registry.creates.size(), c.registers ? 1u : 0u);
  }
}

TEST(RunInstaller, MissingSettingsFileRunsWithTheDefaults) {
  Machine m;
  const std::string defaultCode = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}";
  m.os.registry.SetString(kUninstall + defaultCode, "InstallPath0", "C:\\Tarnwick\\");
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  EXPECT_EQ(m.os.registry.opens[0].subKey, kUninstall + defaultCode);
  ASSERT_EQ(m.os.processes.createProcesses.size(), 1u);
  EXPECT_EQ(m.os.processes.createProcesses[0].commandLine, "\"C:\\Tarnwick\\Nordane.exe\" ");
  EXPECT_TRUE(m.os.registry.creates.empty());
}

TEST(RunInstaller, EmptyProductCodeNamesTheUninstallAndManualKeysThemselves) {
  Machine m;
  m.Set("ProductGUID", "");
  m.os.registry.SetString(kUninstall, "InstallPath0", "C:\\Tarnwick\\");
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  EXPECT_EQ(m.os.registry.opens[0].subKey, kUninstall);
  ASSERT_EQ(m.os.registry.creates.size(), 1u);
  EXPECT_EQ(m.os.registry.creates[0].subKey, std::string(kManual) + "Vek");
}

}  // namespace
}  // namespace corvenna

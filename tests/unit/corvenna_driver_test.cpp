/*
 * Runs the whole installer against a fake Windows and checks what it returns, shows, writes and
 * leaves behind. A Machine starts with all that a successful run needs; a test bends part of it,
 * writes the settings file, calls RunInstaller and then reads the recorded calls, the journal, the
 * registry and the file entries. One table of outcomes drives both the real run and the /whatif
 * run, so a new row has to hold for both. Further tests cover the log, the switches, the result
 * line and the help text.
 */
#include "corvenna/installer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "messages/corvenna_messages.h"
#include "platform/win_constants.h"
#include "program_version.h"
#include "run/program_arguments.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"
#include "tests/unit/log_lines.h"
#include "tests/unit/machine_changes.h"

namespace corvenna {
namespace {

constexpr char kGuid[] = "{G}";
// The uninstall key itself, which an empty product code names.
const std::string kUninstall = fake::HostKey("");
// Ends in a backslash, so that a product code, or "Vek" itself when the code is empty, can be
// joined straight on.
constexpr char kManual[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\";
constexpr char kInstalledModel[] = "C:\\Tarnwick\\ja\\model.dat";

// These are references to the installer's own message texts, so a change of wording there needs no
// change in the expected boxes below.
constexpr const auto& kLocaleText = messages::kLocaleRejectedText;
constexpr const auto& kCopyText = messages::kCopyFailedText;
constexpr const auto& kUpdaterText = messages::kUpdaterFailedText;
constexpr const auto& kRegistryText = messages::kRegistryFailedText;
constexpr const auto& kNoWorkDirectoryText = messages::kNoWorkDirectoryText;
// The English (1033) form of string 104, the message for a host product that is not found.
const std::string kHostText = fake::CorvennaText(1033, 104);

// The first entry is the program name and takes no part in the locale check; "1041" equals the
// system locale that Machine sets, so these arguments are accepted.
const std::vector<std::string> kArgs = {"Corvenna.exe", "1041"};

// A Japanese machine with Tarnwick in C:\Tarnwick and the pack in C:\pack,
// on which every step succeeds.
struct Machine {
  // The settings file is not written here. Tests first change the ini lines and then call
  // WriteIni; a run without that call finds no settings file at all.
  Machine() {
    os.startup.commandLine = "Corvenna.exe 1041";
    os.startup.moduleFileName = "C:\\pack\\Corvenna.exe";
    os.locale.systemLcid = 1041;
    fake::AddCorvennaStringTable(os);
    // The path ends in a backslash, as the run joins the updater's file name straight onto it.
    // LockVekParent and the rows below refer to the same product code.
    fake::HostEntry(os.registry, kGuid).InstallPath("C:\\Tarnwick\\");
    os.AddFolder("C:\\Tarnwick");
    // A folder first, so that a missing install folder fails at its creation.
    os.AddFile("C:\\pack\\SRC\\ja\\model.dat", "pack");
    os.AddProgram("C:\\Tarnwick\\Nordane.exe");
  }
  // Writes the lines as they are at this moment, so a Set after this call does not reach the fake
  // file.
  void WriteIni() { os.AddFile("C:\\pack\\Tessaly.ini", fake::IniText(ini)); }
  // Changes the value of a key that is already in the list. A key that is not there is passed over
  // without a word, so this cannot add a line.
  void Set(const std::string& key, const std::string& value) {
    for (auto& line : ini) {
      if (line.first == key)
        line.second = value;
    }
  }
  // The product's key refuses the Vek key, and its access list cannot be changed.
  void LockVekParent() {
    // Two separate obstacles: refuseSubKeys makes the creation of the Vek key fail, and read
    // access alone makes the following attempt to change the access list fail too. With the first
    // obstacle alone, the run resets the access list and its retry succeeds, as the log row
    // KeyRefusedAccessResetRetried shows.
    fake::RegKey& parent = os.registry.AddKey(kManual + std::string(kGuid));
    parent.refuseSubKeys = true;
    parent.grantedAccess = win::kKeyRead;
  }
  bool VekExists() { return os.registry.Find(kManual + std::string(kGuid) + "\\Vek") != nullptr; }
  // Tells the pack's file from one that was there before: rows that place "host" or "older" at
  // this path give false here unless the copy replaced it, and so does a missing file.
  bool ModelCopied() {
    const fake::FileEntry* entry = os.FindEntry(kInstalledModel);
    return entry != nullptr && entry->content == "pack";
  }
  std::vector<std::string> BoxTexts() const {
    return os.calls.Each<fake::arg::MessageBoxA::text>();
  }
  // An operation that was not called gives the journal's size, so in a "less than" comparison an
  // absent right-hand operation counts as later than all calls made.
  std::size_t Index(const std::string& operation) const {
    return std::find(os.journal.begin(), os.journal.end(), operation) - os.journal.begin();
  }

  fake::FakePlatform os;
  // AddVEK must stay the last line, since one test removes it with pop_back.
  fake::IniLines ini = {{"ProductGUID", kGuid}, {"Nordane_Option", "/lang ja"}, {"AddVEK", "1"}};
};

// ---------------------------------------------------------------- outcomes

struct OutcomeCase {
  // Also the name of the generated test, so it has to be unique and made of letters and digits,
  // and the key by which PredictedResult picks out its exceptions.
  const char* name;
  // Runs before WriteIni, so it may change the ini lines as well as the fake platform.
  std::function<void(Machine&)> arrange;
  InstallerResult result;
  std::vector<std::string> boxes;  // in order
  // Compared with the whole of standard output, so an empty text here means that the run prints
  // nothing.
  std::string stdoutText;
  bool copied;
  // Counts the attempt, not its success: true also for the rows where the updater file is missing
  // and the start fails.
  bool updaterTried;
  bool vekCreated;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the row. It therefore
// has to stay in the namespace of OutcomeCase.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

// Two TEST_P bodies, the real run here and the /whatif run further down, share this fixture, so
// each row is run through both.
class Outcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, MessagesExitCodeAndWhatWasDone) {
  const OutcomeCase& c = GetParam();
  Machine m;
  c.arrange(m);
  m.WriteIni();
  // The order above matters: the arrangement may change the ini lines, and WriteIni then puts them
  // on the fake disk before the run reads them.
  EXPECT_EQ(RunInstaller(m.os, kArgs), c.result);
  EXPECT_EQ(m.BoxTexts(), c.boxes);
  // Holds for the boxes of whichever row is run; a row that expects none passes through here
  // without a single check, its empty list having been compared just before.
  for (const auto& [owner, text, caption, type] : m.os.calls.Of<fake::Op::kMessageBoxA>()) {
    EXPECT_EQ(type, win::kMbOk | win::kMbIconWarning);
    EXPECT_EQ(caption, "Corvenna");
    EXPECT_EQ(owner, platform::WindowHandle{});
  }
  EXPECT_EQ(m.os.startup.stdoutBytes, c.stdoutText);
  EXPECT_EQ(m.ModelCopied(), c.copied);
  // Exactly one start or none, so a second attempt after a failed start would break the row.
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), c.updaterTried ? 1u : 0u);
  EXPECT_EQ(m.VekExists(), c.vekCreated);
  // Only string 104 is ever taken from the table.
  for (const std::uint32_t id : m.os.calls.Each<fake::arg::LoadStringA::id>())
    EXPECT_EQ(id, 104u);
  // Checked on the failing rows too, so each early way out has to close what it opened.
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

void Nothing(Machine&) {}
// The arguments stay at "1041" while the system locale becomes 1033, so none of them equals it.
void LocaleRejected(Machine& m) {
  m.os.locale.systemLcid = 1033;
}
// Empties the whole registry, not the product's key alone, so the uninstall key is not found and
// the open gives error 2.
void HostMissing(Machine& m) {
  m.os.registry.keys.clear();
}
// Takes away the process scripts as well as the file, so that the start itself is tried and fails
// with error 2.
void UpdaterMissing(Machine& m) {
  m.os.processes.scripts.clear();
  m.os.Remove("C:\\Tarnwick\\Nordane.exe");
}
// A file stands where the pack has the folder "ja".
void FileInPlaceOfFolder(Machine& m) {
  // The install folder itself stays usable; the name "ja" below it is what cannot become a folder.
  m.os.AddFile("C:\\Tarnwick\\ja", "not a folder");
}

// A failure up to and including the copy ends the run, so those rows have neither updater nor key.
// A failing updater does not stop the key from being written, and when both fail, the later
// failure gives the exit code.
INSTANTIATE_TEST_SUITE_P(
    Rows, Outcome,
    testing::Values(
        OutcomeCase{"Installed", Nothing, Installed, {}, "", true, true, true},
        OutcomeCase{"FrameworkUnavailable",
                    [](Machine& m) { m.os.startup.module = platform::ModuleHandle{}; },
                    FrameworkUnavailable,
                    {},
                    fake::FrameworkFailureStdout(),
                    false,
                    false,
                    false},
        OutcomeCase{"ModuleFolderUnavailable",
                    [](Machine& m) {
                      // The framework has started; only the folder lookup fails.
                      m.os.beforeCall = [&m](const std::string& op) {
                        // ShowWindow serves as the mark that the framework is up. Failing the name
                        // lookup from the start would also hit calls made before it, and the row
                        // would then no longer single out the folder lookup.
                        if (op == "ShowWindow")
                          m.os.FailAlways(fake::Op::kGetModuleFileNameNoBestFit);
                      };
                    },
                    LaunchFailed,
                    {},
                    kNoWorkDirectoryText,
                    false,
                    false,
                    false},
        // A name the code page cannot hold: its best fit names another folder.
        OutcomeCase{"ModuleFolderNotInCodePage",
                    [](Machine& m) { m.os.startup.moduleFileNameHeldExactly = false; },
                    LaunchFailed,
                    {},
                    kNoWorkDirectoryText,
                    false,
                    false,
                    false},
        OutcomeCase{"InstallFolderNotInCodePage",
                    [](Machine& m) {
                      // The folder in this text does exist, but the value is marked as one that
                      // the code page cannot hold. The run has to end at the folder creation
                      // instead of copying into the folder that the converted text happens to
                      // name.
                      m.os.registry.SetStringNotInCodePage(fake::HostKey(kGuid), "InstallPath0",
                                                           "C:\\Tarnwick\\");
                    },
                    FolderCreationFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"LocaleRejectedHostMissing",
                    [](Machine& m) {
                      // A refused locale does not end the run at once: the host is still looked
                      // up, so both boxes appear, the locale's first, and the missing host gives
                      // the exit code. With the host present, the next row ends with
                      // LocaleNotAccepted instead.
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
        OutcomeCase{
            "InstallPathEmpty",
            [](Machine& m) { m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", ""); },
            HostNotInstalled,
            {kHostText},
            "",
            false,
            false,
            false},
        OutcomeCase{"FolderCreationFailed",
                    [](Machine& m) {
                      // Nothing named "C:\Gone" exists, and a folder cannot be made below a
                      // missing one, so creating "C:\Gone\ja" fails with error 3 before a file is
                      // copied.
                      m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", "C:\\Gone\\");
                    },
                    FolderCreationFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"FileCopyFailed",
                    [](Machine& m) {
                      // The installed file has the same default time as the pack's, so it is not
                      // newer and the copy is tried. The open handle, which shares nothing, then
                      // makes it fail with error 32.
                      m.os.AddFile(kInstalledModel, "host");
                      m.os.HoldOpen(kInstalledModel, win::kGenericWrite, 0);
                    },
                    FileCopyFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        // Another run holds the copy marker for all of the wait: a busy
        // machine, which a deployment tool retries.
        OutcomeCase{"MarkerHeldByAnotherRun",
                    [](Machine& m) {
                      // The box has the same text as for a failed copy; the exit code is what
                      // tells a busy machine from a broken one.
                      m.os.AddFile("C:\\Tarnwick\\Corvenna.copying", "1");
                      m.os.HoldOpen("C:\\Tarnwick\\Corvenna.copying",
                                    win::kGenericRead | win::kGenericWrite, 0);
                    },
                    AnotherInstallInProgress,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"FileWhereThePackHasAFolder",
                    FileInPlaceOfFolder,
                    FileCopyFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        OutcomeCase{"FileWhereThePackHasAFolderWithAFolder",
                    [](Machine& m) {
                      // With the file alone below "ja", the failure shows when the file is copied.
                      // The extra folder "a" is listed before "model.dat", so creating "ja\a" is
                      // what fails first, and the result changes from FileCopyFailed to
                      // FolderCreationFailed.
                      FileInPlaceOfFolder(m);
                      m.os.AddFile("C:\\pack\\SRC\\ja\\a\\font.fnt", "pack");
                    },
                    FolderCreationFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        // The listing gives "?" for what the code page cannot hold.
        OutcomeCase{"PackFileNameNotInCodePage",
                    [](Machine& m) { m.os.AddFile("C:\\pack\\SRC\\ja\\a?.dat", "pack"); },
                    FileCopyFailed,
                    {kCopyText},
                    "",
                    false,
                    false,
                    false},
        // The updater is the install path and its name, put together.
        OutcomeCase{"InstallPathWithoutBackslash",
                    [](Machine& m) {
                      // Without the backslash the updater's name becomes "C:\TarnwickNordane.exe",
                      // which does not exist. The copy does not depend on it, so the file is
                      // installed, and the key is still written after the failed start.
                      m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", "C:\\Tarnwick");
                    },
                    LaunchFailed,
                    {kUpdaterText},
                    "",
                    true,
                    true,
                    true},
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
                      // The exit code stays that of the updater, since with AddVEK at "0" no key
                      // is asked for and its absence is no failure.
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
                      // The updater comes first and the key second, so the boxes follow in that
                      // order and the exit code is the key's.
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

// A run that fails before its own folder is known must not have read the settings, the registry or
// the system locale.
TEST(RunInstaller, EarlyFailuresTouchNothingElse) {
  const std::function<void(Machine&)> arrangements[] = {
      [](Machine& m) { m.os.startup.module = platform::ModuleHandle{}; },
      [](Machine& m) {
        // The hook holds a reference to the Machine and is stored inside that same Machine.
        // Copying or moving a Machine after it was arranged would leave the hook pointing at the
        // old one.
        m.os.beforeCall = [&m](const std::string& op) {
          if (op == "ShowWindow")
            m.os.FailAlways(fake::Op::kGetModuleFileNameNoBestFit);
        };
      },
  };
  for (const auto& arrange : arrangements) {
    Machine m;
    arrange(m);
    m.WriteIni();
    EXPECT_NE(RunInstaller(m.os, kArgs), Installed);
    // The settings can be read through either of two functions, so both counts have to be zero.
    EXPECT_EQ(m.os.calls.Count(fake::Op::kGetPrivateProfileStringA), 0u);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kGetPrivateProfileStringNoBestFit), 0u);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kRegOpenKeyExA), 0u);
    // The locale lookup is counted by its name in the journal.
    EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "GetSystemDefaultLCID"), 0);
  }
}

// Checks where each step gets its folder from: the settings and the pack come from the module's
// folder, the updater from the install path in the registry.
TEST(RunInstaller, RunsTheStepsInOrderOnTheModuleFolderAndInstallPath) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  ASSERT_EQ(m.os.calls.Count(fake::Op::kShowWindow), 1u);
  EXPECT_EQ(m.os.calls.Each<fake::arg::ShowWindow::window>()[0], m.os.console.window);
  EXPECT_EQ(m.os.calls.Each<fake::arg::ShowWindow::showCommand>()[0], win::kSwHide);
  // The path is taken across both read functions, so the check does not depend on which of them
  // the run uses first.
  EXPECT_EQ((m.os.calls.Each<fake::arg::GetPrivateProfileStringA::path,
                             fake::arg::GetPrivateProfileStringNoBestFit::path>()[0]),
            "C:\\pack\\Tessaly.ini");
  EXPECT_EQ((m.os.calls.Each<fake::arg::FindFirstFileA::pattern,
                             fake::arg::FindFirstFileNoBestFit::pattern>()[0]),
            "C:\\pack\\SRC\\*.*");
  ASSERT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 1u);
  // The quotes enclose the install path and the updater's name; the option follows after one
  // blank, outside the quotes and unchanged.
  EXPECT_EQ(m.os.calls.Each<fake::arg::CreateProcessA::commandLine>()[0],
            "\"C:\\Tarnwick\\Nordane.exe\" /lang ja");
  EXPECT_LT(m.Index("ShowWindow"), m.Index("GetPrivateProfileStringA"));
  EXPECT_LT(m.Index("GetSystemDefaultLCID"), m.Index("RegOpenKeyExA"));
  EXPECT_LT(m.Index("CopyFileA"), m.Index("CreateProcessA"));
  // The key comes after the updater, which is why an updater failure and a registry failure can
  // both occur in one run.
  EXPECT_LT(m.Index("CreateProcessA"), m.Index("RegCreateKeyExA"));
}

TEST(RunInstaller, HostMessageFollowsTheThreadLanguage) {
  Machine m;
  // Machine's system locale is 1041 already, and the rows of the table still get the English text.
  // It is this thread language that turns the message into the Japanese one.
  m.os.ui.threadUiLanguage = 1041;
  HostMissing(m);
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), HostNotInstalled);
  // 対象となるバージョンのTarnwickがインストールされていません。
  EXPECT_EQ(m.BoxTexts(), std::vector<std::string>{fake::CorvennaText(1041, 104)});
  EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::caption>()[0], "Corvenna");
}

// ---------------------------------------------------------------- locale arguments

TEST(RunInstaller, LocaleArgumentsMustEqualTheSystemLocaleText) {
  // The comparison is between texts, not numbers: "01041" and "0x411" have the value 1041 and are
  // still refused. System locale 1034 is compared as "3082", so its own number is refused. One
  // matching argument is enough wherever it stands, and the program name is not looked at, even
  // when it reads "1041".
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
    // All other steps succeed on this Machine, so Installed here means just that the locale was
    // accepted.
    EXPECT_EQ(RunInstaller(m.os, c.args), c.accepted ? Installed : LocaleNotAccepted);
  }
}

// With no argument to compare, each system locale would do, so the lookup is left out altogether.
TEST(RunInstaller, NoArgumentsDoNotEvenAskForTheSystemLocale) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe"}), Installed);
  EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "GetSystemDefaultLCID"), 0);
}

// ---------------------------------------------------------------- settings in the run

TEST(RunInstaller, OnlyAnAddVekOfOneRegistersTheKey) {
  // Quotes around the value and white space on both sides, vertical tab and form feed included,
  // are dropped before the comparison with "1". After that the text must match exactly, so "01"
  // and "11" do not count.
  struct Case {
    const char* written;  // nothing: no AddVEK line
    bool registers;
  } cases[] = {
      {"1", true},   {"\" 1 \"", true}, {"\v1\f", true}, {"0", false},     {"yes", false},
      {"11", false}, {"", false},       {"01", false},   {nullptr, false},
  };
  for (const Case& c : cases) {
    // The row without a line has a null pointer here, which must not be given to the trace as
    // text.
    SCOPED_TRACE(c.written ? c.written : "missing");
    Machine m;
    if (c.written) {
      m.Set("AddVEK", c.written);
    } else {
      // Drops the AddVEK line, which is the last one in Machine's list, so that the file is
      // written without that key.
      m.ini.pop_back();
    }
    m.WriteIni();
    EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
    // The exit code is the same for all rows, so the count of key creations is what tells them
    // apart.
    EXPECT_EQ(m.os.calls.Count(fake::Op::kRegCreateKeyExA), c.registers ? 1u : 0u);
  }
}

TEST(RunInstaller, MissingSettingsFileRunsWithTheDefaults) {
  Machine m;
  const std::string defaultCode = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}";
  // The run falls back on this product code when no settings file gives one, so the install path
  // has to be registered under it instead of under "{G}".
  m.os.registry.SetString(fake::HostKey(defaultCode), "InstallPath0", "C:\\Tarnwick\\");
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  EXPECT_EQ(m.os.calls.Each<fake::arg::RegOpenKeyExA::subKey>()[0], fake::HostKey(defaultCode));
  ASSERT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 1u);
  // The option is empty by default, but the blank that separates it from the quoted name is still
  // there.
  EXPECT_EQ(m.os.calls.Each<fake::arg::CreateProcessA::commandLine>()[0],
            "\"C:\\Tarnwick\\Nordane.exe\" ");
  // AddVEK is "0" by default, so no key is created.
  EXPECT_EQ(m.os.calls.Count(fake::Op::kRegCreateKeyExA), 0u);
}

TEST(RunInstaller, EmptyProductCodeNamesTheUninstallAndManualKeysThemselves) {
  Machine m;
  m.Set("ProductGUID", "");
  // With an empty code nothing follows the uninstall path, so the install path has to stand in the
  // uninstall key itself.
  m.os.registry.SetString(kUninstall, "InstallPath0", "C:\\Tarnwick\\");
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), Installed);
  EXPECT_EQ(m.os.calls.Each<fake::arg::RegOpenKeyExA::subKey>()[0], kUninstall);
  ASSERT_EQ(m.os.calls.Count(fake::Op::kRegCreateKeyExA), 1u);
  // The name has one backslash between "Manual" and "Vek", not two: an empty product code adds no
  // separator of its own. VekExists looks below "{G}" and would not see this key, so the recorded
  // name is checked.
  EXPECT_EQ(m.os.calls.Each<fake::arg::RegCreateKeyExA::subKey>()[0], std::string(kManual) + "Vek");
}

}  // namespace
}  // namespace corvenna

// ---------------------------------------------------------------- the shared switches

namespace corvenna {
namespace {

// Machine has no such folder; a test that logs here has to add "C:\logs" first, or the log cannot
// be opened.
constexpr char kLogFile[] = "C:\\logs\\corvenna.log";

// What the real run would give had each step succeeded that no read can
// foresee failing: a key its access list refuses. A file another program
// holds is foreseen: the copy's open is tried.
InstallerResult PredictedResult(const OutcomeCase& c) {
  // Matched by the row's name, so a renamed row must be renamed here as well, or it falls through
  // to the real run's result. With updater and key both failing, the missing updater is foreseen
  // and the key is not, so LaunchFailed is predicted where the real run ends with
  // RegistryWriteFailed.
  const struct {
    const char* name;
    InstallerResult predicted;
  } unforeseen[] = {
      {"UpdaterAndKeyFail", LaunchFailed},
      {"KeyFails", Installed},
  };
  for (const auto& row : unforeseen) {
    if (std::string(c.name) == row.name)
      return row.predicted;
  }
  return c.result;
}

TEST_P(Outcome, WhatIfChangesNothingAndPredictsTheExitCode) {
  const OutcomeCase& c = GetParam();
  Machine m;
  c.arrange(m);
  m.WriteIni();
  // Taken after the settings file was written, so that the file is part of both sides of the later
  // comparison.
  const auto filesBefore = fake::FileTree(m.os);
  const std::size_t keysBefore = m.os.registry.keys.size();
  std::vector<std::string> args = kArgs;
  // Added to a copy, as kArgs is shared by the other tests.
  args.push_back("/whatif");

  const InstallerResult predicted = PredictedResult(c);
  EXPECT_EQ(RunInstaller(m.os, args), predicted);
  // The messages go to the report on standard output instead, which is checked at the end.
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMkdir), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kSetFileAttributesA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kRegCreateKeyExA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kRegSetKeySecurity), 0u);
  // Reaches beyond the single counts above: the helper lists the changing calls it knows of, and
  // its answer has to be empty.
  EXPECT_EQ(fake::ChangingCallsMade(m.os), std::vector<std::string>{});
  EXPECT_EQ(fake::FileTree(m.os), filesBefore);
  EXPECT_EQ(m.os.registry.keys.size(), keysBefore);
  // Reading is still done in this mode, so handles are opened and have to be closed again.
  EXPECT_TRUE(m.os.AllHandlesClosed());
  // The boxes the real run would show are part of the report, in order.
  if (predicted == c.result) {
    std::size_t at = 0;
    for (const std::string& text : c.boxes) {
      // The search goes on from the last find, so the texts have to come in the order of the row.
      // A text that is not found leaves the position at npos, and the ones after it then fail too.
      at = m.os.startup.stdoutBytes.find("\"" + text + "\", not shown", at);
      EXPECT_NE(at, std::string::npos) << text << "\nin\n" << m.os.startup.stdoutBytes;
    }
  }
}

TEST(RunInstallerWhatIf, PlansTheFoldersCopiesUpdaterAndKey) {
  Machine m;
  m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", "C:\\Tarnwick\\");
  // Time 1 is far older than the pack's file, so the plan has to replace this one instead of
  // keeping it.
  m.os.AddFile("C:\\Tarnwick\\ja\\model.dat", "older", 1);
  // Its folder is missing on the installed side, so the plan also has to contain the creation of a
  // folder.
  m.os.AddFile("C:\\pack\\SRC\\fonts\\ja.fnt", "font");
  m.WriteIni();
  // The switch stands before the locale number here, so the number is still found behind a switch.
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe", "/whatif", "1041"}), Installed);
  const std::string& report = m.os.startup.stdoutBytes;
  std::size_t at = 0;
  // In listing order, which sorts "fonts" before "ja".
  for (const char* step : {
           "What-if: would create the folder \"C:\\Tarnwick\\fonts\"",
           "What-if: would copy \"C:\\pack\\SRC\\fonts\\ja.fnt\" to "
           "\"C:\\Tarnwick\\fonts\\ja.fnt\"\r\n",
           "What-if: would set the attributes of \"C:\\Tarnwick\\ja\\model.dat\"",
           "What-if: would copy \"C:\\pack\\SRC\\ja\\model.dat\" to "
           "\"C:\\Tarnwick\\ja\\model.dat\", "
           "replacing the file there",
           "What-if: would start \"C:\\Tarnwick\\Nordane.exe\" /lang ja",
           "What-if: would create the key "
           "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek",
           "Exit code 0 (Installed)",
       }) {
    // Moves on with each find, so a step that is present but out of order fails as well. The
    // assertion stops the test there, as the later searches would have no place to start from.
    at = report.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << "\nin\n" << report;
  }
  // The old content and the missing folder show that the plan was reported and not carried out.
  EXPECT_EQ(m.os.FindEntry("C:\\Tarnwick\\ja\\model.dat")->content, "older");
  EXPECT_EQ(m.os.FindEntry("C:\\Tarnwick\\fonts"), nullptr);
  // The logic's own statements of what it did speak of the plan.
  at = 0;
  // The whole name of the key with its root, as the statements write it.
  const std::string vek = "HKEY_LOCAL_MACHINE\\" + std::string(kManual) + kGuid + "\\Vek";
  for (const std::string& planned : {
           // These lines start with a capital "Would" and no "What-if:" in front. They come from a
           // second set of statements, so the search begins again at the top of the report.
           std::string("Would create the folder \"C:\\Tarnwick\\fonts\"\r\n"),
           std::string("Would copy \"C:\\pack\\SRC\\fonts\\ja.fnt\"\r\n"),
           std::string("Would copy \"C:\\pack\\SRC\\ja\\model.dat\"\r\n"),
           std::string("Copy planned: 2 would be copied, 0 kept, 0 failed\r\n"),
           std::string("The updater would be waited for; how it ends is not foreseen\r\n"),
           "Would create the key " + vek + " (or find it there already)\r\n",
       }) {
    at = report.find(planned, at);
    ASSERT_NE(at, std::string::npos) << planned << "\nin\n" << report;
  }
  // These fragments belong to a run that did the work. The search is case-sensitive, so the
  // planned "would copy" and "would create" do not match them.
  for (const char* done : {"Created the folder", "Copied ", "Copy ended", "The updater ended",
                           "created (or there already)"})
    EXPECT_EQ(report.find(done), std::string::npos) << done << "\nin\n" << report;
}

// ---------------------------------------------------------------- the log

struct LogCase {
  // Also the name of the generated test, as in the outcome table, so it has to be unique and made
  // of letters and digits.
  const char* name;
  std::function<void(Machine&)> arrange;
  std::vector<std::string> args;
  std::vector<std::string> statements;  // fragments, in order
};

void PrintTo(const LogCase& c, std::ostream* out) {
  *out << c.name;
}

// A fixture of its own, so that its rows stay apart from the outcome rows, which are also run with
// /whatif.
class LogTable : public testing::TestWithParam<LogCase> {};

TEST_P(LogTable, EachDecisionWithTheValuesItWasMadeOn) {
  const LogCase& c = GetParam();
  Machine m;
  // The log's folder has to exist before the run starts.
  m.os.AddFolder("C:\\logs");
  c.arrange(m);
  m.WriteIni();
  std::vector<std::string> args = c.args;
  // Written in capitals here and in small letters in other tests: the case of a switch does not
  // matter.
  args.push_back(std::string("/LOG=") + kLogFile);
  // The result is not checked here; most rows expect it as the log's "Exit code" statement.
  RunInstaller(m.os, args);
  // The fragments have to be found in this order, but other statements may stand between them, so
  // a row lists just those it is about.
  EXPECT_TRUE(fake::HasInOrder(fake::LogStatements(m.os, kLogFile), c.statements));
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

// The log header at the fake clock, with the project's version.
const char kRunHeader[] = "==== Corvenna " TARNWICK_VERSION_TEXT ", run of 2026-12-21 09:30:05";

constexpr std::uint64_t kPackTime = 0x01D0000000000000ull;  // the fake's default

INSTANTIATE_TEST_SUITE_P(
    Decisions, LogTable,
    testing::Values(
        LogCase{
            "Installed",
            [](Machine&) {},
            kArgs,
            {kRunHeader, "Program folder: \"C:\\pack\\\"",
             "Settings file \"C:\\pack\\Tessaly.ini\"", "ProductGUID = \"{G}\"",
             "Nordane_Option = \"/lang ja\"", "AddVEK = \"1\"",
             "System locale 1041 against the arguments \"1041\": accepted",
             "InstallPath0 = \"C:\\Tarnwick\\\"",
             "Copying \"C:\\pack\\SRC\" into \"C:\\Tarnwick\\\"",
             "Created the folder \"C:\\Tarnwick\\ja\"",
             "\"C:\\Tarnwick\\ja\\model.dat\" is not installed: copy",
             "Copied \"C:\\pack\\SRC\\ja\\model.dat\"", "Copy ended: 1 copied, 0 kept, 0 failed",
             "Updater command line: \"C:\\Tarnwick\\Nordane.exe\" /lang ja",
             "The updater ended after 0 ms with exit code 0",
             "Key HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek created",
             "Exit code 0 (Installed)"}},
        LogCase{"DefaultsAndNoArguments",
                [](Machine& m) {
                  m.os.Remove("C:\\pack\\Tessaly.ini");
                  // WriteIni runs after this, so the file holds none of the three keys and each is
                  // reported as missing. The default product code has no uninstall key on this
                  // Machine, hence exit code 2.
                  m.ini.clear();
                },
                {"Corvenna.exe"},
                {"ProductGUID: missing, the default \"{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}\"",
                 "Nordane_Option: missing", "AddVEK: missing, the default \"0\" stands",
                 "No locale arguments: every system locale is accepted",
                 "Uninstall\\{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}: not found, error 2",
                 "Exit code 2 (HostNotInstalled)"}},
        // The file holds each key, with the default's own text: the log says
        // what it holds, not that the keys are missing.
        LogCase{"KeysWrittenAsTheirDefaults",
                [](Machine& m) {
                  // This Machine registers "{G}" and not the default code, so the run still ends
                  // with the host not found.
                  m.ini = {{"ProductGUID", "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"},
                           {"Nordane_Option", ""},
                           {"AddVEK", "0"}};
                },
                {"Corvenna.exe"},
                {"ProductGUID = \"{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}\"",
                 "Nordane_Option: empty", "AddVEK = \"0\"", "Exit code 2 (HostNotInstalled)"}},
        LogCase{"LocaleRefusedHostMissing",
                [](Machine& m) {
                  // The log carries both refusals in the order of the run: the locale with the
                  // arguments it was compared with, then the host with error 2.
                  LocaleRejected(m);
                  HostMissing(m);
                },
                {"Corvenna.exe", "1041", "1031"},
                {"System locale 1033 against the arguments \"1041\" \"1031\": refused",
                 std::string("warning icon: \"") + kLocaleText + "\"", "not found, error 2",
                 "warning icon: \"" + kHostText + "\"", "Exit code 2 (HostNotInstalled)"}},
        LogCase{
            "InstallPathEmpty",
            [](Machine& m) { m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", ""); },
            kArgs,
            {"InstallPath0 is empty: no install folder"}},
        LogCase{
            "NewerKeptOlderReplaced",
            [](Machine& m) {
              // One unit of this time is 100 nanoseconds, so the installed file is newer by the
              // last digit shown: 59.3744385 against 59.3744384. That is enough to keep it.
              m.os.AddFile(kInstalledModel, "host", kPackTime + 1);
              m.os.AddFile("C:\\pack\\SRC\\ja\\old.dat", "pack");
              // Equal times do not count as newer, so this file is copied over. Together with the
              // one above, the run ends with 1 copied and 1 kept.
              m.os.AddFile("C:\\Tarnwick\\ja\\old.dat", "host", kPackTime);
            },
            kArgs,
            {"\"C:\\Tarnwick\\ja\\model.dat\" installed 2014-11-14 11:41:59.3744385 UTC, pack "
             "2014-11-14 11:41:59.3744384 UTC: newer, kept",
             "\"C:\\Tarnwick\\ja\\old.dat\" installed 2014-11-14 11:41:59.3744384 UTC, pack "
             "2014-11-14 11:41:59.3744384 UTC: not newer, copy over it",
             "Copied \"C:\\pack\\SRC\\ja\\old.dat\"", "Copy ended: 1 copied, 1 kept, 0 failed"}},
        LogCase{"CopyFails",
                [](Machine& m) {
                  // Not newer than the pack's file, so the run goes on to the copy and meets the
                  // open handle; the log names error 32 and the file in use.
                  m.os.AddFile(kInstalledModel, "host");
                  m.os.HoldOpen(kInstalledModel, win::kGenericWrite, 0);
                },
                kArgs,
                {"model.dat\" cannot be opened, error 32 (The process cannot access the file",
                 std::string("Could not copy \"C:\\pack\\SRC\\ja\\model.dat\": ") +
                     "\"C:\\Tarnwick\\ja\\model.dat\" is in use by another program, error 32",
                 "Copy ended: 0 copied, 0 kept, 1 failed",
                 std::string("Message box with the warning icon: \"") + kCopyText + "\"",
                 "Exit code 4 (FileCopyFailed)"}},
        LogCase{"FolderNotCreated",
                [](Machine& m) {
                  // The log names the folder that could not be made, "C:\Gone\ja", and not the
                  // missing one above it.
                  m.os.registry.SetString(fake::HostKey(kGuid), "InstallPath0", "C:\\Gone\\");
                },
                kArgs,
                {"Could not create the folder \"C:\\Gone\\ja\": error 3",
                 "Exit code 3 (FolderCreationFailed)"}},
        LogCase{"UpdaterNotStarted",
                UpdaterMissing,
                kArgs,
                {"Could not start the updater: error 2", "Exit code 6 (LaunchFailed)"}},
        LogCase{"UpdaterExitCode",
                [](Machine& m) { m.os.AddProgram("C:\\Tarnwick\\Nordane.exe", 17); },
                kArgs,
                {"The updater ended after 0 ms with exit code 17", "Exit code 0 (Installed)"}},
        LogCase{"KeyRefusedAccessResetRetried",
                [](Machine& m) {
                  // The access list of this key can be changed, unlike after LockVekParent. The
                  // log therefore shows three steps: the refusal with error 5, the reset of the
                  // list and the retry that creates the key.
                  m.os.registry.AddKey(kManual + std::string(kGuid)).refuseSubKeys = true;
                },
                kArgs,
                {"Creating the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}"
                 "\\Vek was refused: error 5 (Access is denied.)",
                 "Access list of HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\ "
                 "reset",
                 "Retried: key HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek "
                 "created",
                 "Exit code 0 (Installed)"}},
        LogCase{"KeyFails",
                [](Machine& m) { m.LockVekParent(); },
                kArgs,
                {"was refused: error 5", "to change its access list: error 5",
                 "Exit code 9 (RegistryWriteFailed)"}},
        LogCase{"NoKeyAsked",
                [](Machine& m) { m.Set("AddVEK", "0"); },
                kArgs,
                {"AddVEK is not \"1\": no key to create"}}),
    [](const testing::TestParamInfo<LogCase>& info) { return info.param.name; });

// A switch taken for a locale argument could not equal "2052", and the run would be refused. With
// switches alone there is nothing to compare, so the locale is accepted, and an empty log path
// does not change that.
TEST(RunInstallerSwitches, AreNoLocaleNumbers) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"Corvenna.exe", "/qn"},
        std::vector<std::string>{"Corvenna.exe", "/QN", "/log="},
        std::vector<std::string>{"Corvenna.exe", "/WhatIf"}}) {
    Machine m;
    m.os.locale.systemLcid = 2052;
    m.WriteIni();
    EXPECT_NE(RunInstaller(m.os, args), LocaleNotAccepted) << args[1];
  }
}

// The refused locale still gives its own exit code 8 when no box may be shown; the message goes to
// standard output in its place.
TEST(RunInstallerSwitches, QuietLocaleRefusalInEnglishEndsWithEightAndNoBox) {
  Machine m;
  LocaleRejected(m);
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe", "/qn", "1041"}), LocaleNotAccepted);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  // The whole output is compared: the message, a line end and the result line. Quotes inside the
  // cause are written with a backslash before them, so that the quoted cause stays one value.
  EXPECT_EQ(m.os.startup.stdoutBytes,
            std::string(kLocaleText) +
                "\r\nResult: exit=8 name=LocaleNotAccepted restart=no cause=\"System locale 1033 "
                "against the arguments \\\"1041\\\": refused\"\r\n");
}

// Runs two equal Machines, one without a log and one whose log cannot be opened, and compares
// their calls. It does so for a run that succeeds and for one that ends early.
TEST(RunInstallerSwitches, ALogThatCannotBeOpenedChangesNothing) {
  for (bool hostMissing : {false, true}) {
    SCOPED_TRACE(hostMissing);
    Machine plain;
    if (hostMissing)
      HostMissing(plain);
    plain.WriteIni();
    const InstallerResult expected = RunInstaller(plain.os, kArgs);

    Machine logged;
    if (hostMissing)
      HostMissing(logged);
    logged.WriteIni();
    // The journal is cut here, so that just the calls made by the run itself are compared.
    const std::size_t before = logged.os.journal.size();
    std::vector<std::string> args = kArgs;
    args.push_back("/log=C:\\no\\such\\folder\\run.log");
    EXPECT_EQ(RunInstaller(logged.os, args), expected);
    std::vector<std::string> journal(
        logged.os.journal.begin() + static_cast<std::ptrdiff_t>(before), logged.os.journal.end());
    // The attempt follows the first call of every run, the redirection trust.
    std::vector<std::string> wanted = plain.os.journal;
    // The failed open, the lookup of the text for its error number and the line on standard error.
    // After these three, not one further call may differ from the run without a log.
    const std::vector<std::string> attempt = {"CreateFileA", "FormatMessageA", "WriteStderr"};
    // Placed after the first entry, so the plain journal must not be empty.
    wanted.insert(wanted.begin() + 1, attempt.begin(), attempt.end());
    EXPECT_EQ(journal, wanted);
    EXPECT_EQ(logged.os.startup.stderrBytes,
              "The log \"C:\\no\\such\\folder\\run.log\" cannot be opened: error 3 (The system "
              "cannot find the path specified.)\r\n");
    EXPECT_EQ(logged.BoxTexts(), plain.BoxTexts());
    EXPECT_EQ(logged.ModelCopied(), plain.ModelCopied());
  }
}

TEST(RunInstaller, AnUpdaterOptionNotInTheCodePageStartsNoUpdater) {
  Machine m;
  // Written as UTF-16 so that the option can carry U+0100, a letter outside the fake's code page.
  // AddVEK is "0", so the updater is the one step that fails.
  m.os.AddFile("C:\\pack\\Tessaly.ini",
               fake::Utf16File(u"[Product]\r\nProductGUID={G}\r\nNordane_Option=/lang \u0100\r\n"
                               u"AddVEK=0\r\n"));
  EXPECT_EQ(RunInstaller(m.os, kArgs), LaunchFailed);
  EXPECT_TRUE(m.ModelCopied());
  // The start is not even tried, unlike with a missing updater, where one attempt is recorded. A
  // converted option would hand the updater a different text.
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 0u);
  EXPECT_EQ(m.BoxTexts(), (std::vector<std::string>{kUpdaterText}));

  Machine quiet;
  // The second Machine gets the same bytes, so both runs meet the same option; this one is quiet,
  // and the cause is read from its result line.
  quiet.os.AddFile("C:\\pack\\Tessaly.ini", m.os.FindEntry("C:\\pack\\Tessaly.ini")->content);
  EXPECT_EQ(RunInstaller(quiet.os, {"Corvenna.exe", "1041", "/qn"}), LaunchFailed);
  EXPECT_NE(
      quiet.os.startup.stdoutBytes.find(std::string("cause=\"Nordane_Option ") +
                                        text::kNotInCodePage + ": the updater cannot start\""),
      std::string::npos)
      << quiet.os.startup.stdoutBytes;
}

// The command line as given: characters the code page cannot hold make no
// look-alike locale number or log path.
TEST(RunInstallerSwitches, ArgumentsNotInTheCodePageMatchNothingAndNameNoFile) {
  Machine m;
  // Equal to what the full-width digits would turn into. If they were converted to plain digits,
  // the locale would be accepted, so the refusal shows that they were not.
  m.os.locale.systemLcid = 1033;
  m.os.locale.codePage = text::CodePage::SingleByte();
  // The folder that a look-alike "A" for the A-macron would name. It exists, so a converted path
  // would open a log there, and the last check would find it.
  m.os.AddFolder("C:\\logs\\Alog");
  // Full-width 1033, and a log folder with A-macron.
  m.os.startup.wideCommandLine =
      "Corvenna.exe \xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x93\xEF\xBC\x93 "
      "/log=C:\\logs\\\xC4\x80log\\run.log";
  m.WriteIni();
  // The arguments are taken from the fake command line instead of a ready list, since the
  // conversion under test happens there.
  EXPECT_EQ(RunInstaller(m.os, run::ProgramArguments(m.os)), LocaleNotAccepted);
  EXPECT_FALSE(m.ModelCopied());
  // The letter appears as "*", which a Windows file name cannot contain, so the open fails with
  // error 123 instead of reaching some other folder.
  EXPECT_EQ(m.os.startup.stderrBytes,
            "The log \"C:\\logs\\*log\\run.log\" cannot be opened: error 123\r\n");
  EXPECT_EQ(m.os.FindEntry("C:\\logs\\Alog\\run.log"), nullptr);
}

}  // namespace
}  // namespace corvenna

namespace corvenna {
namespace {

// The outcomes Wine cannot make, as the result line closes the log and
// standard output.
TEST(RunInstallerResultLine, NamesTheOutcomeAndItsCause) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    // The whole line without its line end. Backslashes in the cause are doubled, as quotes are
    // escaped, so the key name shows two for each one.
    std::string line;
  } cases[] = {
      {"framework", [](Machine& m) { m.os.startup.module = platform::ModuleHandle{}; },
       "Result: exit=1 name=FrameworkUnavailable restart=no cause=\"The framework could not "
       "start\""},
      {"key", [](Machine& m) { m.LockVekParent(); },
       "Result: exit=9 name=RegistryWriteFailed restart=no cause=\"Could not open "
       "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Velmora\\\\Tarnwick\\\\Manual\\\\{G}\\\\ to change its "
       "access "
       "list: error 5 (Access is denied.)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.os.AddFolder("C:\\logs");
    c.arrange(m);
    m.WriteIni();
    // The exit code for a restart is given, yet the line says "restart=no" and keeps 1 or 9: the
    // switch has no effect on a run that needs no restart.
    RunInstaller(m.os, {"Corvenna.exe", "/qn", "/restartexitcode=3010", "/log=C:\\logs\\c.log"});
    // Nothing may be logged after the result line.
    EXPECT_EQ(fake::LogStatements(m.os, "C:\\logs\\c.log").back(), c.line);
    const std::string& out = m.os.startup.stdoutBytes;
    // Cut from the last "Result: " to the end, so the line must also be the last thing on standard
    // output.
    EXPECT_EQ(out.substr(out.rfind("Result: ")), c.line + "\r\n");
  }
}

// Deployment tools run as a service or the system account: no one sees
// that window station, so a box would wait for ever.
TEST(RunInstallerResultLine, AWindowStationNobodySeesShowsNoBox) {
  Machine m;
  // Without its flags the window station counts as not visible, and the run behaves as if it had
  // been asked to show no box, though /qn is not given.
  m.os.console.windowStationFlags = 0;
  LocaleRejected(m);
  m.WriteIni();
  EXPECT_EQ(RunInstaller(m.os, kArgs), LocaleNotAccepted);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  // Searching backwards from position 0 can match at the very start alone, so this checks how the
  // output begins.
  EXPECT_EQ(m.os.startup.stdoutBytes.rfind(std::string(kLocaleText) + "\r\nResult: exit=8 ", 0),
            0u);
}

}  // namespace
}  // namespace corvenna

namespace corvenna {
namespace {

// The text of a missing own folder has no line end; before the result line
// it gets one, so that the result line starts a line of its own. Without a
// result line on standard output it stays as it always was.
TEST(RunInstallerResultLine, StartsALineOfItsOwnAfterATextWithoutLineEnd) {
  for (const bool noBoxes : {false, true}) {
    SCOPED_TRACE(noBoxes);
    Machine m;
    // The program's own folder cannot be named in the code page, which ends the run with the text
    // that has no line end.
    m.os.startup.moduleFileNameHeldExactly = false;
    m.WriteIni();
    std::vector<std::string> args = {"Corvenna.exe"};
    if (noBoxes)
      args.push_back("/qn");
    EXPECT_EQ(RunInstaller(m.os, args), LaunchFailed);
    const std::string text = kNoWorkDirectoryText;
    // Two characters more than the text are compared. With /qn they have to be the line end;
    // without it the cut comes out shorter, which shows that nothing follows the text.
    EXPECT_EQ(m.os.startup.stdoutBytes.substr(0, text.size() + 2), noBoxes ? text + "\r\n" : text);
    if (noBoxes) {
      // "Result: exit=6 name=" is 20 characters long and has to follow directly after the line
      // end.
      EXPECT_EQ(m.os.startup.stdoutBytes.substr(text.size() + 2, 20), "Result: exit=6 name=");
    }
  }
}

// Corvenna refuses as Ambrel does: the shared run, before the locale or the
// copy; its own switches given twice alike count once.
TEST(RunInstallerRefusal, AMalformedSwitchEndsWith1639AndNothingIsCopied) {
  // Both switches are known, but their values are not usable: a word where a number is needed, and
  // a negative exit code.
  for (const char* arg : {"/lockwait=soon", "/restartexitcode=-1"}) {
    SCOPED_TRACE(arg);
    Machine m;
    m.WriteIni();
    // The locale number is right and the other switches are well formed, so the one bad value is
    // enough to refuse the whole command line.
    EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe", "/qn", "/transacted", arg, "1041"}), 1639);
    EXPECT_FALSE(m.ModelCopied());
    EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 0u);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
    const std::string& out = m.os.startup.stdoutBytes;
    EXPECT_NE(out.find("Result: exit=1639 name=InvalidCommandLine restart=no cause=\"The switch "),
              std::string::npos)
        << out;
  }
  Machine m;
  m.WriteIni();
  // The two spellings differ in case alone, so they count as the same switch given once, and the
  // installation goes through.
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe", "/transacted", "/TRANSACTED", "1041"}), Installed);
  EXPECT_TRUE(m.ModelCopied());
}

TEST(RunInstallerHelp, ShowsTheLocaleArgumentsSwitchesAndExitCodes) {
  Machine m;
  m.WriteIni();
  // Asking for help returns the code of success although nothing is installed; the locale number
  // beside it does not start a run.
  EXPECT_EQ(RunInstaller(m.os, {"Corvenna.exe", "1041", "/help"}), Installed);
  const std::string& out = m.os.startup.stdoutBytes;
  for (const char* part :
       {"Usage: Corvenna.exe [switches] [locale numbers, such as 1041 1033]\r\n", "  /qn ",
        "  /?, /help ", "  8     LocaleNotAccepted ", "  9     RegistryWriteFailed "}) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
  // The blank after the name matters: "/qn" does not match it, so this shows that no separate "/q"
  // is listed.
  EXPECT_EQ(out.find("  /q "), std::string::npos);
  // Its own switches too, from the same list.
  EXPECT_NE(out.find("  /replaceatrestart "), std::string::npos);
  EXPECT_NE(out.find("  /transacted "), std::string::npos);
  // The help is shown in one box as well as on standard output.
  ASSERT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 1u);
  EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::caption>()[0], "Corvenna");
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 0u);
}

}  // namespace
}  // namespace corvenna

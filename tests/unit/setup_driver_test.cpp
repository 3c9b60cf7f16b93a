#include "ambrel/setup_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "messages/ambrel_messages.h"
#include "messages/run_messages.h"
#include "platform/win_constants.h"
#include "program_version.h"
#include "run/result_line.h"
#include "run/run_switches.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"
#include "tests/unit/log_lines.h"
#include "tests/unit/machine_changes.h"
#include "text/log_text.h"

namespace ambrel {
namespace {

constexpr char kGuid[] = "{G}";
// Registry key of the host product's entry, for the rows that replace a single value in it.
const std::string kKey = fake::HostKey(kGuid);
constexpr std::uint32_t kInfo = win::kMbOk | win::kMbIconInformation;
constexpr std::uint32_t kError = win::kMbOk | win::kMbIconError;

// A machine on which every check passes and both install actions succeed.
struct Machine {
  // The values agree with the ini lines below: locale 1041 is in the list, the feature is the same
  // and 3.5.0 lies between 3.0 and 4.0. A row therefore fails only by what it changes itself. The
  // user interface language is left alone, and messages then come in 1033.
  Machine() {
    os.startup.moduleFileName = "C:\\pkg\\Ambrel.exe";
    os.locale.systemLcid = 1041;
    fake::AddAmbrelStringTable(os);
    fake::HostEntry(os.registry, kGuid)
        .InstallLocation("C:\\Apps\\Host\\")
        .Feature("Full")
        .Version("3.5.0");
    os.AddFolder("C:\\Apps\\Host\\Prop");
    // The content and time matter: a file in Prop with the same two counts as this driver, and one
    // that differs makes the copy take the next number.
    os.AddFile("C:\\pkg\\drv.sys", "driver", 0x01D5000000000000ull);
    os.AddProgram("C:\\pkg\\setup.exe");
  }
  // Copies the lines as they are now, so Set, Drop and added lines take effect only when they come
  // before this call.
  void WriteIni() { os.AddFile("C:\\pkg\\Ambrel.ini", fake::IniText(ini)); }
  // Changes a line that is there and does nothing for an unknown key; further keys are pushed onto
  // ini instead.
  void Set(const std::string& key, const std::string& value) {
    for (auto& line : ini) {
      if (line.first == key)
        line.second = value;
    }
  }
  // Takes the whole line out, which makes the key missing. Setting it to "" would make it empty,
  // and the checks tell the two apart.
  void Drop(const std::string& key) {
    ini.erase(std::remove_if(ini.begin(), ini.end(), [&](const auto& l) { return l.first == key; }),
              ini.end());
  }
  // Place of the first such call in the journal. An operation that was not called gives the
  // journal's length, which lies behind every real place.
  std::size_t Index(const std::string& operation) const {
    return std::find(os.journal.begin(), os.journal.end(), operation) - os.journal.begin();
  }

  fake::FakePlatform os;
  // A command entry is the file, a bar and its parameters. Tests that need more commands add
  // ExcecuteFile02 and so on at the end.
  fake::IniLines ini = {{"LocaleID", "1041,1033"},    {"ProductGUID", kGuid},
                        {"TargetFeature", "Full"},    {"TargetVersion_Max", "4.0"},
                        {"TargetVersion_Min", "3.0"}, {"ExcecuteFile01", "setup.exe|/s"}};
};

// One row serves both the real run and the /whatif run, so result, message and style describe what
// the real run does.
struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;
  // Runs before the definition file is written and may therefore change the ini lines as well as
  // the machine.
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
    EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
    return;
  }
  const auto boxes = m.os.calls.Of<fake::Op::kMessageBoxA>();
  ASSERT_EQ(boxes.size(), 1u);
  const auto& [owner, text, caption, type] = boxes[0];
  EXPECT_EQ(text, fake::AmbrelText(1033, c.message));
  EXPECT_EQ(type, c.style);
  EXPECT_EQ(caption, "Ambrel");
  EXPECT_EQ(owner, platform::WindowHandle{});
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

void Nothing(Machine&) {}
const std::vector<std::string> kNoArgs = {"Ambrel.exe"};

// Several results share a message: 105 stands for a product not installed, a wrong feature and a
// version that does not fit, and 103 for any general failure. Only the exit code tells them apart.
// The information icon goes with Completed alone; all other rows show the error icon.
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
                        // Hiding the console is the step after the framework's start, so the
                        // failure is switched on there and the start itself still succeeds.
                        if (op == "ShowWindow")
                          m.os.FailAlways(fake::Op::kGetModuleFileNameNoBestFit);
                      };
                    },
                    SetupFailed, 103, kError},
        // A folder named with a character the code page has no form for: best
        // fit would name the folder beside it, someone else's package.
        OutcomeCase{"ModuleFolderNotInCodePage", kNoArgs,
                    [](Machine& m) { m.os.startup.moduleFileNameHeldExactly = false; }, SetupFailed,
                    103, kError},
        OutcomeCase{"InstallFolderNotInCodePage", kNoArgs,
                    [](Machine& m) {
                      // The value can still be read, but it is marked as not exact. That alone has
                      // to stop the folder from being used.
                      m.os.registry.SetStringNotInCodePage(kKey, "InstallLocation",
                                                           "C:\\Apps\\Host\\");
                    },
                    SetupFailed, 103, kError},
        OutcomeCase{"CommandFailed", kNoArgs,
                    [](Machine& m) { m.os.AddProgram("C:\\pkg\\setup.exe", 1); }, SetupFailed, 103,
                    kError},
        OutcomeCase{"DeploymentFailed", kNoArgs,
                    [](Machine& m) { m.os.Remove("C:\\Apps\\Host\\Prop"); }, SetupFailed, 103,
                    kError},
        OutcomeCase{"FileInPropsPlace", kNoArgs,
                    [](Machine& m) {
                      // The folder has to go before a file can take its name. The path then exists
                      // but nothing can be copied into it.
                      m.os.Remove("C:\\Apps\\Host\\Prop");
                      m.os.AddFile("C:\\Apps\\Host\\Prop");
                    },
                    SetupFailed, 103, kError},
        OutcomeCase{"CommandMissing", kNoArgs,
                    [](Machine& m) { m.Set("ExcecuteFile01", "absent.exe|/s"); }, SetupFailed, 103,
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

// Unlike the shared switches, /q must match exactly: "/Q", "-q" and "/q " leave the message on. It
// may stand anywhere after the program's name and may be repeated. It silences the success message
// only, so errors still show their box.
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

// Another run holds the driver file's lock for all of the wait: a busy
// machine, which a deployment tool retries, unless a command failed too.
void HoldTheLock(Machine& m) {
  m.os.AddFile("C:\\Apps\\Host\\Prop\\drv.lck");
  m.os.HoldOpen("C:\\Apps\\Host\\Prop\\drv.lck", win::kGenericRead | win::kGenericWrite, 0);
}

INSTANTIATE_TEST_SUITE_P(AnotherRun, OutcomeTable,
                         testing::Values(OutcomeCase{"LockHeldPastTheWait",
                                                     {"Ambrel.exe", "/lockwait=0"},
                                                     HoldTheLock,
                                                     AnotherInstallInProgress,
                                                     103,
                                                     kError},
                                         OutcomeCase{"LockHeldAndCommandFailed",
                                                     {"Ambrel.exe", "/lockwait=0"},
                                                     [](Machine& m) {
                                                       HoldTheLock(m);
                                                       m.os.AddProgram("C:\\pkg\\setup.exe", 1);
                                                     },
                                                     SetupFailed,
                                                     103,
                                                     kError}),
                         [](const testing::TestParamInfo<OutcomeCase>& info) {
                           return info.param.name;
                         });

TEST(RunSetup, ALockHeldPastTheWaitEndsWith1618AndItsOwnNameAndCause) {
  Machine m;
  HoldTheLock(m);
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/qn", "/lockwait=2"}), 1618);
  const std::string& out = m.os.startup.stdoutBytes;
  const std::size_t line = out.rfind("Result: ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_EQ(out.substr(line, out.find(" cause=", line) - line),
            "Result: exit=1618 name=AnotherInstallInProgress restart=no");
  EXPECT_NE(out.find("drv.lck", line), std::string::npos) << out;
  EXPECT_NE(out.find("2.0 seconds", line), std::string::npos) << out;
}

TEST(RunSetup, FrameworkStartFailureWritesTheShiftJisTextAndStopsAtOnce) {
  Machine m;
  m.WriteIni();
  m.os.startup.module = platform::ModuleHandle{};
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q"}), FrameworkInitFailed);
  EXPECT_EQ(m.os.startup.stdoutBytes, fake::FrameworkFailureStdout());
  ASSERT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 1u);
  EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::text>()[0], fake::AmbrelText(1033, 103));
  EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::type>()[0], kError);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kShowWindow), 0u) << "the console stays visible";
  EXPECT_EQ((m.os.calls
                 .Each<fake::arg::GetPrivateProfileStringA::section,
                       fake::arg::GetPrivateProfileStringNoBestFit::section>()
                 .size()),
            0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
}

TEST(RunSetup, HidesTheConsoleBeforeReadingTheDefinition) {
  Machine m;
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, kNoArgs), Completed);
  ASSERT_EQ(m.os.calls.Count(fake::Op::kShowWindow), 1u);
  EXPECT_EQ(m.os.calls.Each<fake::arg::ShowWindow::window>()[0], m.os.console.window);
  EXPECT_EQ(m.os.calls.Each<fake::arg::ShowWindow::showCommand>()[0], win::kSwHide);
  EXPECT_LT(m.Index("ShowWindow"), m.Index("GetPrivateProfileStringA"));
}

TEST(RunSetup, ModuleFolderFailureReadsNoDefinition) {
  Machine m;
  m.WriteIni();
  m.os.beforeCall = [&m](const std::string& op) {
    if (op == "ShowWindow")
      m.os.FailAlways(fake::Op::kGetModuleFileNameNoBestFit);
  };
  EXPECT_EQ(RunSetup(m.os, kNoArgs), SetupFailed);
  EXPECT_EQ((m.os.calls
                 .Each<fake::arg::GetPrivateProfileStringA::section,
                       fake::arg::GetPrivateProfileStringNoBestFit::section>()
                 .size()),
            0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kRegOpenKeyExA), 0u);
}

// Best fit would turn a name the code page cannot hold into a look-alike,
// the name of a folder beside it: nothing of that folder is read, run or copied.
TEST(RunSetup, ALookAlikeFolderIsNeverUsed) {
  Machine program;
  program.WriteIni();
  program.os.startup.moduleFileNameHeldExactly = false;
  EXPECT_EQ(RunSetup(program.os, kNoArgs), SetupFailed);
  EXPECT_EQ((program.os.calls
                 .Each<fake::arg::GetPrivateProfileStringA::section,
                       fake::arg::GetPrivateProfileStringNoBestFit::section>()
                 .size()),
            0u);
  EXPECT_EQ(program.os.calls.Count(fake::Op::kRegOpenKeyExA), 0u);

  Machine host;
  host.WriteIni();
  host.os.registry.SetStringNotInCodePage(kKey, "InstallLocation", "C:\\Apps\\Host\\");
  EXPECT_EQ(RunSetup(host.os, kNoArgs), SetupFailed);
  EXPECT_EQ(host.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
  EXPECT_EQ(host.os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_TRUE(host.os.AllHandlesClosed());
}

TEST(RunSetup, MessagesAreJapaneseForAJapaneseUserInterface) {
  for (std::uint32_t lcid : {1041u, 2052u}) {
    SCOPED_TRACE(lcid);
    Machine m;
    m.os.ui.threadUiLanguage = 1041;
    m.os.locale.systemLcid = lcid;
    m.WriteIni();
    RunSetup(m.os, kNoArgs);
    ASSERT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 1u);
    EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::text>()[0],
              fake::AmbrelText(1041, lcid == 1041 ? 102 : 104));
  }
}

TEST(RunSetup, BothInstallActionsRunOnceInOrderWhateverTheFirstGives) {
  for (std::uint32_t exitCode : {0u, 1u}) {
    SCOPED_TRACE(exitCode);
    Machine m;
    m.os.AddProgram("C:\\pkg\\setup.exe", exitCode);
    m.WriteIni();
    EXPECT_EQ(RunSetup(m.os, kNoArgs), exitCode == 0 ? Completed : SetupFailed);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 1u);
    ASSERT_EQ(m.os.calls.Count(fake::Op::kMoveFileExA, fake::Calls::kSucceeded), 1u);
    EXPECT_EQ(m.os.calls.Each<fake::arg::MoveFileExA::newName>(fake::Calls::kSucceeded)[0],
              "C:\\Apps\\Host\\Prop\\drv_1.sys");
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
    EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
    EXPECT_EQ(
        (m.os.calls
             .Each<fake::arg::FindFirstFileA::pattern, fake::arg::FindFirstFileNoBestFit::pattern>()
             .size()),
        0u);
  }
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

TEST(ResultMessageFor, ValuesOutsideTheTableReportTheGeneralFailure) {
  // 7 is the highest result in use, so 8 is the first value past the table. The smallest 32-bit
  // number is written as a difference because 2147483648 does not fit an int and cannot simply be
  // negated.
  for (const std::int32_t value : {8, 100, -1, -2147483647 - 1}) {
    const ResultMessage shown = ResultMessageFor(static_cast<SetupResult>(value));
    EXPECT_EQ(shown.message, 103u) << value;
    EXPECT_EQ(shown.style, win::kMbOk | win::kMbIconError) << value;
  }
}

// The exit table's message column is the box the run shows.
TEST(ResultMessageFor, EveryRowOfTheExitListNamesTheBoxTheRunShows) {
  for (const run::ExitCodeEntry& row : kSetupResults) {
    // A /verify run ends so after the program's own run, and shows no box.
    if (row.code == NotInPlace) {
      EXPECT_EQ(row.message, nullptr);
      continue;
    }
    const ResultMessage shown = ResultMessageFor(static_cast<SetupResult>(row.code));
    ASSERT_NE(row.message, nullptr) << row.name;
    EXPECT_STREQ(row.message, fake::AmbrelText(1033, shown.message).c_str()) << row.name;
  }
}

}  // namespace
}  // namespace ambrel

// ---------------------------------------------------------------- the shared switches

namespace ambrel {
namespace {

// The folder C:\logs is not part of Machine; a test that wants this log to open has to add it
// first.
constexpr char kLogFile[] = "C:\\logs\\ambrel.log";

// What the real run would give had every command succeeded: these rows fail
// only by a command's own exit code, which no read can show.
SetupResult PredictedResult(const OutcomeCase& c) {
  const std::string name = c.name;
  if (name == "CommandFailed" || name == "FailureStillShown")
    return Completed;
  if (name == "LockHeldAndCommandFailed")
    return AnotherInstallInProgress;
  return c.result;
}

TEST_P(OutcomeTable, WhatIfChangesNothingAndPredictsTheExitCode) {
  const OutcomeCase& c = GetParam();
  Machine m;
  c.arrange(m);
  m.WriteIni();
  const auto filesBefore = fake::FileTree(m.os);
  const std::size_t keysBefore = m.os.registry.keys.size();
  std::vector<std::string> args = c.args;
  args.push_back("/whatif");

  EXPECT_EQ(RunSetup(m.os, args), PredictedResult(c));
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMkdir), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kRegCreateKeyExA), 0u);
  EXPECT_EQ(fake::ChangingCallsMade(m.os), std::vector<std::string>{});
  EXPECT_EQ(fake::FileTree(m.os), filesBefore);
  EXPECT_EQ(m.os.registry.keys.size(), keysBefore);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kSetConsoleTitleA), 0u) << "the console is left as it is";
  EXPECT_TRUE(m.os.AllHandlesClosed());
  // The message the real run would show is part of the report.
  const ResultMessage shown = ResultMessageFor(PredictedResult(c));
  const bool quiet =
      c.args.size() > 1 && std::find(c.args.begin() + 1, c.args.end(), "/q") != c.args.end();
  const bool boxDue = PredictedResult(c) != Completed || !quiet;
  EXPECT_EQ(m.os.startup.stdoutBytes.find(text::OneLine(fake::AmbrelText(1033, shown.message))) !=
                std::string::npos,
            boxDue)
      << m.os.startup.stdoutBytes;
}

TEST(RunSetupWhatIf, PlansTheCommandsWithTheirPlaceholdersReplacedAndTheCopy) {
  Machine m;
  m.os.AddProgram("C:\\Apps\\Host\\tool.exe");
  // The placeholders stand once in the file and once in the parameters. <TargetDir> becomes the
  // install folder without its closing backslash, so the one in the entry does not double.
  m.ini.push_back({"ExcecuteFile02", "<TargetDir>\\tool.exe|<Share> x"});
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/WHATIF"}), Completed);
  const std::string& report = m.os.startup.stdoutBytes;
  // Each step is looked for on its own, so this loop does not fix their order. The line ends are
  // part of the search and prove that nothing follows on the same line.
  for (const char* step :
       {"What-if: would open \"C:\\pkg\\setup.exe\" with the parameters \"/s\"\r\n",
        "What-if: would open \"C:\\Apps\\Host\\tool.exe\" with the parameters "
        "\"C:\\ProgramData\\Velmora\\Host x\"\r\n",
        "What-if: would copy \"C:\\pkg\\drv.sys\" to \"C:\\Apps\\Host\\Prop\\drv_1.tmp\"\r\n",
        "What-if: would move \"C:\\Apps\\Host\\Prop\\drv_1.tmp\" to "
        "\"C:\\Apps\\Host\\Prop\\drv_1.sys\"\r\n",
        // The logic's own statements of what it did speak of the plan.
        "Would end, as assumed, with exit code 0: succeeded\r\n",
        "Would copy the driver file to \"C:\\Apps\\Host\\Prop\\drv_1.sys\"\r\n"}) {
    EXPECT_NE(report.find(step), std::string::npos) << step << "\nin\n" << report;
  }
  // Wording of things done must not appear, since a reader would take it for a change that was
  // made.
  for (const char* done : {"Copied", "Exit code 0 after"})
    EXPECT_EQ(report.find(done), std::string::npos) << done << "\nin\n" << report;
}

// ---------------------------------------------------------------- the log

struct LogCase {
  const char* name;
  std::function<void(Machine&)> arrange;
  std::vector<std::string> statements;  // fragments, in order
};

void PrintTo(const LogCase& c, std::ostream* out) {
  *out << c.name;
}

class LogTable : public testing::TestWithParam<LogCase> {};

TEST_P(LogTable, EachDecisionWithTheValuesItWasMadeOn) {
  const LogCase& c = GetParam();
  Machine m;
  // Added before arrange, so that a row finds the log's folder already in place.
  m.os.AddFolder("C:\\logs");
  c.arrange(m);
  m.WriteIni();
  RunSetup(m.os, {"Ambrel.exe", std::string("/log=") + kLogFile});
  // The statements follow the order of the decisions. A step that moves to another place in the
  // run fails here even if it still gives the same result.
  EXPECT_TRUE(fake::HasInOrder(fake::LogStatements(m.os, kLogFile), c.statements));
  EXPECT_TRUE(m.os.AllHandlesClosed());
}

// The log header at the fake clock, with the project's version.
const char kRunHeader[] = "==== Ambrel " TARNWICK_VERSION_TEXT ", run of 2026-12-21 09:30:05";

// The common start of two statements; the rows add ": found" or ": not found" with the error.
const char kUninstallEntry[] =
    "Uninstall entry "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{G}";

// A statement holds the compared values as well as the verdict, so a refused setup can be
// understood from the log alone. The failing rows end with the exit code or the statement that
// explains it.
INSTANTIATE_TEST_SUITE_P(
    Decisions, LogTable,
    testing::Values(
        LogCase{"Completed",
                [](Machine&) {},
                {kRunHeader,
                 "Command line: Ambrel.exe",
                 "System locale 1041, UI language 1033",
                 "Program folder: \"C:\\pkg\\\"",
                 "Definition file \"C:\\pkg\\Ambrel.ini\"",
                 "LocaleID = \"1041,1033\"",
                 "ProductGUID = \"{G}\"",
                 "TargetFeature = \"Full\"",
                 "TargetVersion_Max = \"4.0\"",
                 "TargetVersion_Min = \"3.0\"",
                 "System locale 1041 against LocaleID \"1041,1033\": accepted",
                 std::string(kUninstallEntry) + ": found",
                 "InstallFeature \"Full\" against TargetFeature \"Full\": matches",
                 "DisplayVersion \"3.5.0\" against Min \"3.0\" and Max \"4.0\": within the range",
                 "<TargetDir> is \"C:\\Apps\\Host\"",
                 "<Share> is \"C:\\ProgramData\\Velmora\\Host\"",
                 "ExcecuteFile01 = \"setup.exe|/s\"",
                 "ExcecuteFile01: file \"C:\\pkg\\setup.exe\", parameters \"/s\"",
                 "Exit code 0 after 0 ms: succeeded",
                 "ExcecuteFile02: END or missing",
                 "Driver file \"C:\\pkg\\drv.sys\"",
                 "Copied the driver file to \"C:\\Apps\\Host\\Prop\\drv_1.sys\"",
                 "Exit code 0 (Completed), message 102",
                 "Message box with the information icon: \"" + fake::AmbrelText(1033, 102) + "\""}},
        LogCase{
            "NoDefinitionFile",
            [](Machine& m) { m.os.startup.moduleFileName = "C:\\other\\Ambrel.exe"; },
            {"Definition file \"C:\\other\\Ambrel.ini\": not found, every key takes its default",
             "LocaleID: missing, the default \"NO_LOCALE_ID\" stands",
             "LocaleID is missing: system locale 1041 refused",
             "Exit code 1 (LocaleRejected), message 104"}},
        LogCase{"ValuesEmptyAndCut",
                [](Machine& m) {
                  // "1041," and 300 nines are 305 bytes, of which 255 are kept. 1041 stands before
                  // the cut, so the locale is still accepted and the run goes on to the empty
                  // settings below.
                  m.Set("LocaleID", "1041," + std::string(300, '9'));
                  m.Set("TargetFeature", "");
                  m.Set("TargetVersion_Max", "");
                  // With both bounds empty any version fits. In the row where Min is missing
                  // instead, no version does.
                  m.Set("TargetVersion_Min", "");
                },
                {"999\" (cut at 255 bytes)", "TargetFeature: empty", "TargetVersion_Max: empty",
                 "TargetVersion_Min: empty", "TargetFeature is empty: no feature required",
                 "TargetVersion_Min and TargetVersion_Max are empty: any version"}},
        LogCase{"LocaleRefused",
                [](Machine& m) { m.os.locale.systemLcid = 2052; },
                {"System locale 2052 against LocaleID \"1041,1033\": not in the list, refused",
                 "Exit code 1 (LocaleRejected), message 104",
                 "Message box with the error icon: \"Installation failed. The operating system"}},
        LogCase{"ProductMissing",
                [](Machine& m) { m.os.registry.keys.clear(); },
                {std::string(kUninstallEntry) +
                     ": not found, error 2 (The system cannot find the file specified.)",
                 "Exit code 2 (ProductNotInstalled), message 105"}},
        LogCase{"FeatureMismatch",
                [](Machine& m) { m.Set("TargetFeature", "Lite"); },
                {"InstallFeature \"Full\" against TargetFeature \"Lite\": does not match",
                 "Exit code 5 (FeatureMismatch), message 105"}},
        LogCase{"VersionMissingBound",
                [](Machine& m) { m.Drop("TargetVersion_Min"); },
                {"TargetVersion_Min: missing, the default \"NO_VERSION\" stands",
                 "TargetVersion_Min or TargetVersion_Max is missing: no version fits",
                 "Exit code 6 (VersionIncompatible)"}},
        LogCase{"VersionLater",
                [](Machine& m) { m.Set("TargetVersion_Max", "3.4"); },
                {"DisplayVersion \"3.5.0\" against Min \"3.0\" and Max \"3.4\": later than Max",
                 "Exit code 7 (LaterVersionInstalled), message 106"}},
        LogCase{"VersionEarlier",
                [](Machine& m) { m.Set("TargetVersion_Min", "3.6"); },
                {"DisplayVersion \"3.5.0\" against Min \"3.6\" and Max \"4.0\": earlier than Min"}},
        LogCase{"CommandsOfEveryKind",
                [](Machine& m) {
                  // 3010 is a success that asks for a restart, so the list goes on to the next
                  // entry.
                  m.os.AddProgram("C:\\pkg\\setup.exe", 3010);
                  // <Share> now has no value. An entry that uses it is skipped, which is no
                  // failure and does not stop the list.
                  m.os.files.commonAppData.reset();
                  // Exit code 1 is a failure. It ends the list at ExcecuteFile03, before the
                  // fourth entry.
                  m.os.AddProgram("C:\\pkg\\fails.exe", 1);
                  m.ini.push_back({"ExcecuteFile02", "data.exe|<Share>"});
                  m.ini.push_back({"ExcecuteFile03", "fails.exe|/x <TargetDir>"});
                  m.ini.push_back({"ExcecuteFile04", "never.exe"});
                },
                {"<Share> is not available: entries that use it are skipped",
                 "Exit code 3010 (restart required) after 0 ms: succeeded",
                 "ExcecuteFile02 = \"data.exe|<Share>\"",
                 "ExcecuteFile02: skipped, <Share> is not available",
                 "ExcecuteFile03 = \"fails.exe|/x <TargetDir>\"",
                 "ExcecuteFile03: file \"C:\\pkg\\fails.exe\", parameters \"/x C:\\Apps\\Host\"",
                 "Exit code 1 after 0 ms: failed", "ExcecuteFile03 failed: the list stops",
                 "Exit code 3 (SetupFailed), message 103"}},
        LogCase{"CommandNotStarted",
                [](Machine& m) { m.Set("ExcecuteFile01", "absent.exe"); },
                {"Could not start \"C:\\pkg\\absent.exe\": error 2 (The system cannot find the "
                 "file specified.)",
                 "ExcecuteFile01 failed"}},
        LogCase{"EmptyCommand",
                [](Machine& m) { m.Set("ExcecuteFile01", " "); },
                {"ExcecuteFile01: empty, the list fails"}},
        LogCase{"DriverAlreadyThere",
                [](Machine& m) {
                  // Differs from the package's driver in content and time, so number 1 counts as
                  // taken by another file.
                  m.os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.sys", "other", 1);
                  // Equal in content and time to the driver in the package: the search ends at
                  // number 2 and nothing is copied.
                  m.os.AddFile("C:\\Apps\\Host\\Prop\\drv_2.sys", "driver", 0x01D5000000000000ull);
                },
                {"\"C:\\Apps\\Host\\Prop\\drv_1.sys\" exists and differs (or cannot be read): the "
                 "next number is tried",
                 "\"C:\\Apps\\Host\\Prop\\drv_2.sys\" holds the same driver file: nothing to "
                 "copy"}},
        LogCase{"DriverCopyFails",
                [](Machine& m) { m.os.Remove("C:\\Apps\\Host\\Prop"); },
                {"Could not copy the driver file to \"C:\\Apps\\Host\\Prop\\drv_1.tmp\": error 3 "
                 "(The system cannot find the path specified.)",
                 "Exit code 3 (SetupFailed)"}},
        LogCase{"NoDriverFile",
                [](Machine& m) { m.os.Remove("C:\\pkg\\drv.sys"); },
                {"Driver file: nothing matches \"C:\\pkg\\*.sys\" (error 2",
                 "Exit code 0 (Completed)"}},
        LogCase{"ModuleFolderUnavailable",
                [](Machine& m) {
                  // The error number given here has to come through unchanged into the statement.
                  // 126 differs from the errors of the other rows, so it cannot come from another
                  // call.
                  m.os.beforeCall = [&m](const std::string& op) {
                    if (op == "ShowWindow")
                      m.os.FailAlways(fake::Op::kGetModuleFileNameNoBestFit, 126);
                  };
                },
                {"The program's own path is not available: error 126",
                 "Exit code 3 (SetupFailed), message 103"}},
        LogCase{"ModuleFolderNotInCodePage",
                [](Machine& m) { m.os.startup.moduleFileNameHeldExactly = false; },
                {"The program's own path is not available: it holds a character the ANSI code "
                 "page cannot hold exactly",
                 "Exit code 3 (SetupFailed), message 103"}},
        LogCase{"InstallFolderNotInCodePage",
                [](Machine& m) {
                  // Both install steps refuse such a folder, and each says so in its own
                  // statement.
                  m.os.registry.SetStringNotInCodePage(kKey, "InstallLocation", "C:\\Apps\\Host");
                },
                {"InstallLocation holds a character the ANSI code page cannot hold exactly: not "
                 "used as a folder",
                 "No command runs: the install folder is not known exactly",
                 "Driver file: not deployed, the install folder is not known exactly",
                 "Exit code 3 (SetupFailed), message 103"}}),
    [](const testing::TestParamInfo<LogCase>& info) { return info.param.name; });

TEST(RunSetupLog, QuietSuccessIsLoggedWithoutAMessage) {
  Machine m;
  m.os.AddFolder("C:\\logs");
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", std::string("/log=") + kLogFile}), Completed);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  EXPECT_TRUE(fake::HasInOrder(fake::LogStatements(m.os, kLogFile),
                               {"Exit code 0 (Completed), no message (/q)"}));
}

TEST(RunSetupLog, NoMessageBoxesMeansTheTextOnStandardOutputAndTheSameExitCode) {
  Machine m;
  m.os.AddProgram("C:\\pkg\\setup.exe", 1);
  m.os.ui.threadUiLanguage = 1041;
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/Qn"}), SetupFailed);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  EXPECT_EQ(m.os.startup.stdoutBytes,
            fake::AmbrelText(1041, 103) +
                "\r\nResult: exit=3 name=SetupFailed restart=no cause=\"ExcecuteFile01 ended with "
                "exit code 1\"\r\n");
}

// A log asked for but not to be had: the run makes the same calls, shows the
// same box and ends the same, but for the attempt to open it.
TEST(RunSetupLog, ALogThatCannotBeOpenedChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
    std::vector<std::string> attempt;
  } cases[] = {
      {"no such folder",
       [](fake::FakePlatform&) {},
       {"CreateFileA", "FormatMessageA", "WriteStderr"}},
      {"read-only",
       [](fake::FakePlatform& os) {
         os.AddFolder("C:\\logs");
         os.AddFile(kLogFile).attributes = win::kFileAttributeReadonly;
       },
       {"CreateFileA", "FormatMessageA", "WriteStderr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t exitCode : {0u, 1u}) {
      Machine plain;
      plain.os.AddProgram("C:\\pkg\\setup.exe", exitCode);
      plain.WriteIni();
      const SetupResult expected = RunSetup(plain.os, kNoArgs);

      Machine logged;
      c.arrange(logged.os);
      logged.os.AddProgram("C:\\pkg\\setup.exe", exitCode);
      logged.WriteIni();
      const std::size_t before = logged.os.journal.size();
      EXPECT_EQ(RunSetup(logged.os, {"Ambrel.exe", std::string("/log=") + kLogFile}), expected);

      std::vector<std::string> journal(
          logged.os.journal.begin() + static_cast<std::ptrdiff_t>(before), logged.os.journal.end());
      // The attempt follows the first call of every run, the redirection trust.
      std::vector<std::string> wanted = plain.os.journal;
      wanted.insert(wanted.begin() + 1, c.attempt.begin(), c.attempt.end());
      EXPECT_EQ(journal, wanted);
      ASSERT_EQ(logged.os.calls.Count(fake::Op::kMessageBoxA),
                plain.os.calls.Count(fake::Op::kMessageBoxA));
      EXPECT_EQ(logged.os.calls.Each<fake::arg::MessageBoxA::text>()[0],
                plain.os.calls.Each<fake::arg::MessageBoxA::text>()[0]);
      EXPECT_EQ(logged.os.startup.stdoutBytes, "");
      // One line on standard error says why there is no log.
      EXPECT_EQ(logged.os.startup.stderrBytes.rfind(
                    "The log \"" + std::string(kLogFile) + "\" cannot be opened: error ", 0),
                0u);
    }
  }
}

TEST(RunSetupLog, ARunWithoutTheSwitchesMakesNoLogCall) {
  Machine m;
  m.WriteIni();
  RunSetup(m.os, kNoArgs);
  // These calls serve only the log here, so one of them in the journal would mean that a plain run
  // pays for a log nobody asked for.
  for (const char* call : {"GetLocalTime", "FormatMessageA", "AnsiToUtf8", "WriteFile"})
    EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), call), 0) << call;
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// What Wine cannot make, and the restart code on the fake as well.
TEST(RunSetupResultLine, NamesTheOutcomeRestartAndCause) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::vector<std::string> args;
    SetupResult exitCode;
    std::string line;
  } cases[] = {
      {"framework",
       [](Machine& m) { m.os.startup.module = platform::ModuleHandle{}; },
       {},
       FrameworkInitFailed,
       "Result: exit=4 name=FrameworkInitFailed restart=no cause=\"The framework could not "
       "start\""},
      {"restart code",
       [](Machine& m) { m.os.AddProgram("C:\\pkg\\setup.exe", 3010); },
       {"/restartexitcode=1641"},
       static_cast<SetupResult>(1641),
       "Result: exit=1641 name=Completed restart=yes cause=\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.os.AddFolder("C:\\logs");
    c.arrange(m);
    m.WriteIni();
    std::vector<std::string> args = {"Ambrel.exe", "/q", std::string("/log=") + kLogFile};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunSetup(m.os, args), c.exitCode);
    EXPECT_EQ(fake::LogStatements(m.os, kLogFile).back(), c.line);
  }
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// The cause names the settings file that could not be read, and why.
TEST(RunSetupResultLine, AnUnreadableDefinitionFileIsTheCause) {
  // "Ambrel.ini" has 10 characters, which makes a path of 260, one more than the 259 allowed. The
  // program's own path ends in "A.exe" and has only 255, so finding the folder still works.
  const std::string deep = "C:\\" + std::string(246, 'd') + "\\";  // 250 characters
  struct Case {
    const char* name;
    std::function<void(Machine&)> arrange;
    std::string cause;
  } cases[] = {
      {"missing", [](Machine& m) { m.os.Remove("C:\\pkg\\Ambrel.ini"); },
       "Ambrel.ini \\\"C:\\\\pkg\\\\Ambrel.ini\\\" cannot be read: error 2 (The system cannot find "
       "the file specified.): every key takes its default, LocaleID is missing: system locale "
       "1041 refused"},
      {"folder too long for it",
       [&](Machine& m) {
         m.os.startup.moduleFileName = deep + "A.exe";
         // The file does exist there, so the length of its path is the only reason that it cannot
         // be read.
         m.os.AddFile(deep + "Ambrel.ini", fake::IniText(m.ini));
       },
       "Ambrel.ini cannot be read: its path \\\"" + std::string("C:\\\\") + std::string(246, 'd') +
           "\\\\Ambrel.ini\\\" is 260 characters long, a path has at most 259: every key takes "
           "its default, LocaleID is missing: system locale 1041 refused"},
      {"a key really missing", [](Machine& m) { m.os.AddFile("C:\\pkg\\Ambrel.ini", ""); },
       "LocaleID is missing: system locale 1041 refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.WriteIni();
    // Comes after WriteIni here, unlike in the tables above, because the rows remove or overwrite
    // the file just written.
    c.arrange(m);
    EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/qn"}), LocaleRejected);
    const std::string& out = m.os.startup.stdoutBytes;
    // Takes the last line that starts so, since the message text stands before it. Quotation marks
    // and backslashes of the path are escaped within the cause. An empty file can be read, so its
    // cause names only the missing key.
    EXPECT_EQ(out.substr(out.rfind("Result: ")),
              "Result: exit=1 name=LocaleRejected restart=no cause=\"" + c.cause + "\"\r\n");
  }
}

// Without the switches the run makes the calls it always made.
TEST(RunSetup, AnUnreadableDefinitionFileIsNotLookedAtWithoutAResultLine) {
  Machine m;
  // No definition file was written, so a run that shows a result line would open the file to learn
  // the reason. Without that line the answer would have no use.
  RunSetup(m.os, {"Ambrel.exe"});
  EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "CreateFileA"), 0);
}

TEST(RunSetupHelp, ShowsTheSwitchesAndExitCodesAndDoesNothingElse) {
  for (const bool noBoxes : {false, true}) {
    SCOPED_TRACE(noBoxes);
    Machine m;
    m.WriteIni();
    std::vector<std::string> args = {"Ambrel.exe", "/?"};
    if (noBoxes)
      args.push_back("/QN");
    EXPECT_EQ(RunSetup(m.os, args), Completed);
    const std::string& out = m.os.startup.stdoutBytes;
    // Under /qn the result line is standard output's last, as for every run.
    const std::string result = "Result: exit=0 name=HelpShown restart=no cause=\"\"\r\n";
    EXPECT_EQ(out.size() >= result.size() && out.substr(out.size() - result.size()) == result,
              noBoxes)
        << out;
    for (const char* part :
         {"Usage: Ambrel.exe [switches]\r\n", "  1618  AnotherInstallInProgress ",
          "  1639  InvalidCommandLine ", "  0     HelpShown ", "  /q ", "  /qn ",
          "  /log[=<file>] ", "  /whatif ", "  /restartexitcode=<N> ", "  /?, /help ",
          "Exit codes:\r\n", "  3     SetupFailed ", "  7     LaterVersionInstalled "}) {
      EXPECT_NE(out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(out.find("/transacted"), std::string::npos);
    ASSERT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), noBoxes ? 0u : 1u);
    if (!noBoxes) {
      EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::text>()[0], out);
      EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::type>()[0], kInfo);
      EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::caption>()[0], "Ambrel");
    }
    EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
    EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
    EXPECT_EQ(std::count(m.os.journal.begin(), m.os.journal.end(), "GetPrivateProfileStringA"), 0);
  }
}

// On a Japanese system /? speaks Japanese, as the boxes do; the switches and
// the names stay as they are written.
TEST(RunSetupHelp, IsInJapaneseOnAJapaneseSystem) {
  for (const bool japanese : {false, true}) {
    SCOPED_TRACE(japanese);
    Machine m;
    m.WriteIni();
    if (japanese) {
      m.os.ui.threadUiLanguage = 1041;
      m.os.locale.codePage = text::CodePage::ShiftJis();
    }
    EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/?", "/qn"}), Completed);
    const std::string& out = m.os.startup.stdoutBytes;
    const std::string usage = japanese
                                  ? std::string(::run::messages::kHelpUsageCp932) + " Ambrel.exe " +
                                        ::run::messages::kHelpSwitchesWordCp932
                                  : std::string("Usage: Ambrel.exe [switches]");
    EXPECT_NE(out.find(usage + "\r\n"), std::string::npos) << out;
    const std::size_t row = out.find("  3     SetupFailed ");
    ASSERT_NE(row, std::string::npos) << out;
    EXPECT_EQ(out.substr(row, out.find("\r\n", row) - row),
              "  3     SetupFailed           " +
                  std::string(japanese ? messages::kHelpSetupFailedCp932
                                       : "a command or the driver file copy failed"));
    EXPECT_NE(out.find("  /lockwait=<N> "), std::string::npos);
  }
}

// A malformed switch, or one given again with another value, is refused
// before anything is done: no command, no copy, no log, and the refusal
// named where the caller reads.
TEST(RunSetupRefusal, AMalformedOrRepeatedSwitchEndsWith1639BeforeAnythingIsDone) {
  struct Case {
    std::vector<std::string> args;
    std::string refused;
    const char* rule;
  } cases[] = {
      {{"/restartexitcode=abc"}, "/restartexitcode=abc", run::kMalformedRestartExitCode},
      {{"/restartexitcode=-1"}, "/restartexitcode=-1", run::kMalformedRestartExitCode},
      {{"/restartexitcode=2147483648"},
       "/restartexitcode=2147483648",
       run::kMalformedRestartExitCode},
      {{"/restartexitcode="}, "/restartexitcode=", run::kMalformedRestartExitCode},
      {{"/lockwait=2s"}, "/lockwait=2s", run::kMalformedLockWait},
      {{"/lockwait=5", "/LockWait=6"}, "/LockWait=6", run::kRepeatedSwitch},
      {{"/restartexitcode=3010", "/restartexitcode=0"}, "/restartexitcode=0", run::kRepeatedSwitch},
      {{"/log=C:\\logs\\b.log"}, "/log=C:\\logs\\b.log", run::kRepeatedSwitch},
      {{"/log"}, "/log", run::kRepeatedSwitch},
      {{"/?", "/lockwait=x"}, "/lockwait=x", run::kMalformedLockWait},
  };
  for (const bool noBoxes : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.refused + (noBoxes ? " /qn" : ""));
      Machine m;
      m.os.AddFolder("C:\\logs");
      m.WriteIni();
      std::vector<std::string> args = {"Ambrel.exe", std::string("/log=") + kLogFile};
      if (noBoxes)
        args.push_back("/qn");
      args.insert(args.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(RunSetup(m.os, args), 1639);
      const std::string refusal =
          "The switch \"" + c.refused + "\" is refused: " + std::string(c.rule);
      EXPECT_EQ(m.os.startup.stderrBytes, refusal + "\r\n");
      const std::string& out = m.os.startup.stdoutBytes;
      EXPECT_NE(out.find("Usage: Ambrel.exe [switches]"), std::string::npos) << out;
      const std::string result = "Result: exit=1639 name=InvalidCommandLine restart=no cause=\"" +
                                 run::EscapedCause(text::CodePage::SingleByte(), refusal) +
                                 "\"\r\n";
      EXPECT_EQ(out.size() >= result.size() && out.substr(out.size() - result.size()) == result,
                noBoxes)
          << out;
      ASSERT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), noBoxes ? 0u : 1u);
      if (!noBoxes) {
        EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::type>()[0], kError);
        EXPECT_EQ(m.os.calls.Each<fake::arg::MessageBoxA::text>()[0].rfind(refusal, 0), 0u);
      }
      EXPECT_EQ(m.os.FindEntry(kLogFile), nullptr) << "no log";
      EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
      EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
      EXPECT_EQ(fake::ChangingCallsMade(m.os),
                noBoxes ? std::vector<std::string>{} : std::vector<std::string>{"MessageBoxA"});
    }
  }
}

// The same switch given again alike counts once.
TEST(RunSetupRefusal, ASwitchGivenAgainAlikeIsTakenOnce) {
  Machine m;
  m.os.AddFolder("C:\\logs");
  m.WriteIni();
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", "/lockwait=5", "/LOCKWAIT=5", "/qn", "/qn",
                            std::string("/log=") + kLogFile, std::string("/log=") + kLogFile}),
            Completed);
  EXPECT_TRUE(m.os.startup.stderrBytes.empty());
  EXPECT_EQ(fake::LogStatements(m.os, kLogFile).back(),
            "Result: exit=0 name=Completed restart=no cause=\"\"");
}

TEST(RunSetupLog, WithoutAFileNameTheLogGoesToTheTemporaryFolder) {
  Machine m;
  m.WriteIni();
  m.os.AddFolder("C:\\Users\\user\\AppData\\Local\\Temp");
  // The name is made of the program, the date and time of the fake clock and this process number,
  // so that runs at the same second do not share a log.
  m.os.console.processId = 4242;
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", "/log"}), Completed);
  const std::string log = "C:\\Users\\user\\AppData\\Local\\Temp\\Ambrel-20261221-093005-4242.log";
  // The path is printed even with /q, because the user did not choose it and could not find the
  // log otherwise.
  EXPECT_EQ(m.os.startup.stdoutBytes, "Log: " + log + "\r\n");
  EXPECT_EQ(fake::LogStatements(m.os, log).back(),
            "Result: exit=0 name=Completed restart=no cause=\"\"");
}

TEST(RunSetupLog, RedirectionTrustIsTurnedOnFirstAndTheLogSaysWhetherItTook) {
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available);
    Machine m;
    m.WriteIni();
    m.os.AddFolder("C:\\logs");
    if (!available)
      m.os.startup.redirectionTrustError = platform::WinError{127};
    EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", std::string("/log=") + kLogFile}), Completed);
    EXPECT_EQ(m.os.journal.front(), "EnforceRedirectionTrust");
    EXPECT_EQ(m.os.startup.redirectionTrustEnforced, available);
    const std::vector<std::string> lines = fake::LogStatements(m.os, kLogFile);
    const std::string said =
        available ? "Redirection trust enforced: junctions that non-administrators made are not "
                    "followed"
                  : "Redirection trust not enforced: error 127";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(said, 0) == 0; }),
              lines.end());
  }
}

TEST(RunSetupLog, ABareLogNeverOpensAFileThatIsThere) {
  // Measured under Wine: a link planted at the guessable name got the whole
  // log appended. Another name is taken instead.
  Machine m;
  m.WriteIni();
  const std::string temp = "C:\\Users\\user\\AppData\\Local\\Temp\\";
  m.os.AddFolder(temp);
  m.os.console.processId = 4242;
  const std::string planted = temp + "Ambrel-20261221-093005-4242.log";
  m.os.AddFile(planted, "victim").linkTarget = "C:\\Windows\\victim.txt";
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", "/log"}), Completed);
  const std::string log = temp + "Ambrel-20261221-093005-4242-2.log";
  EXPECT_EQ(m.os.startup.stdoutBytes, "Log: " + log + "\r\n");
  EXPECT_EQ(m.os.FindEntry(planted)->content, "victim");
  EXPECT_EQ(fake::LogStatements(m.os, log).back(),
            "Result: exit=0 name=Completed restart=no cause=\"\"");
}

TEST(RunSetupLog, ALogFileThatIsALinkIsNotWrittenAndTheRunGoesOn) {
  // Measured under Wine: /log=FILE appended the log to the link's target.
  const struct {
    const char* name;
    std::function<void(fake::FileEntry&)> plant;
    const char* reason;
  } cases[] = {
      {"followed link", [](fake::FileEntry& e) { e.linkTarget = "C:\\Windows\\victim.txt"; },
       "it is a link to \"C:\\Windows\\victim.txt\""},
      {"reparse point", [](fake::FileEntry& e) { e.attributes |= win::kFileAttributeReparsePoint; },
       "a reparse point"},
      {"hard link", [](fake::FileEntry& e) { e.links = 2; }, "one of 2 hard links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.WriteIni();
    m.os.AddFolder("C:\\logs");
    c.plant(m.os.AddFile(kLogFile, "victim"));
    EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q", std::string("/log=") + kLogFile}), Completed);
    EXPECT_EQ(m.os.FindEntry(kLogFile)->content, "victim");
    EXPECT_NE(m.os.startup.stderrBytes.find(std::string("The log \"") + kLogFile +
                                            "\" cannot be opened: it is not a plain file: "),
              std::string::npos)
        << m.os.startup.stderrBytes;
    EXPECT_NE(m.os.startup.stderrBytes.find(c.reason), std::string::npos)
        << m.os.startup.stderrBytes;
  }
}

// cmd.exe would read %OS% in the folder's name as the variable.
TEST(RunSetupCommands, ABatchFileInAFolderWithPercentSignsStartsFromThatFolder) {
  Machine m;
  const std::string folder = "C:\\pkgs\\v %OS% w";
  m.os.startup.moduleFileName = folder + "\\Ambrel.exe";
  m.Set("ExcecuteFile01", "prepare.cmd|a %OS% b");
  m.os.AddFolder("C:\\start");
  m.os.AddFile(folder + "\\drv.sys", "driver");
  m.os.AddProgram(folder + "\\prepare.cmd");
  m.os.AddFile(folder + "\\Ambrel.ini", fake::IniText(m.ini));
  std::vector<std::string> startedIn;
  m.os.beforeCall = [&m, &startedIn](const std::string& operation) {
    if (operation == "ShellExecuteExA")
      startedIn.push_back(m.os.files.currentDirectory);
  };
  EXPECT_EQ(RunSetup(m.os, {"Ambrel.exe", "/q"}), Completed);
  const auto started = m.os.calls.Each<fake::arg::ShellExecuteExA::info>();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].file, "prepare.cmd");
  EXPECT_EQ(started[0].parameters, "a %OS% b");
  EXPECT_EQ(startedIn, std::vector<std::string>{folder});
  EXPECT_EQ(m.os.files.currentDirectory, "C:\\start");
}

TEST(RunSetupCommands, CommandsStartHiddenWhereNoBoxIsShown) {
  for (const bool noBoxes : {false, true}) {
    SCOPED_TRACE(noBoxes);
    Machine m;
    m.WriteIni();
    std::vector<std::string> args = {"Ambrel.exe"};
    if (noBoxes)
      args.push_back("/qn");
    RunSetup(m.os, args);
    ASSERT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 1u);
    EXPECT_EQ(m.os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].show,
              noBoxes ? win::kSwHide : win::kSwShowNormal);
  }
}

}  // namespace
}  // namespace ambrel

#include "ambrel/command_list.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win_constants.h"
#include "platform/windows_names.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"

namespace ambrel {
namespace {

constexpr char kGuid[] = "{G}";
const std::string kKey = fake::HostKey(kGuid);
constexpr char kIni[] = "C:\\pkg\\Ambrel.ini";

// Pads the number to two digits, 5 to "ExcecuteFile05", while 100 takes three. The spelling is
// that of the key in the ini file and has to stay as it is.
std::string EntryKey(int number) {
  char key[32];
  std::snprintf(key, sizeof key, "ExcecuteFile%02d", number);
  return key;
}

// Ambrel in C:\pkg\, the host in C:\Apps\Host, all users' data in C:\ProgramData.
class CommandListTest : public testing::Test {
 protected:
  // The stored folder ends in a backslash, yet <TargetDir>\bin\t.exe is expected as
  // C:\Apps\Host\bin\t.exe with a single one, so these values also check that the last backslash
  // is dropped.
  void SetUp() override {
    os.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    os.files.commonAppData = "C:\\ProgramData";
  }
  // Applies to the parameterised tests as well, since their fixtures derive from this one: a
  // process or registry handle left open fails the test that left it.
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  void WriteEntries(const std::vector<std::pair<int, std::string>>& entries) {
    fake::IniLines lines = {{"ProductGUID", kGuid}};
    for (const auto& [number, value] : entries)
      lines.emplace_back(EntryKey(number), value);
    os.AddFile(kIni, fake::IniText(lines));
  }
  bool Run() {
    SetupDefinition definition;
    definition.ProductGUID = kGuid;
    return RunCommandList(os, "C:\\pkg\\", definition);
  }
  std::vector<std::string> FilesStarted() const {
    std::vector<std::string> started;
    for (const auto& info : os.calls.Each<fake::arg::ShellExecuteExA::info>())
      started.push_back(info.file);
    return started;
  }
  std::vector<std::string> KeysRead() const {
    return (os.calls.Each<fake::arg::GetPrivateProfileStringA::key,
                          fake::arg::GetPrivateProfileStringNoBestFit::key>());
  }
  fake::FakePlatform os;
};

TEST_F(CommandListTest, NoEntriesRunsNothingAndSucceeds) {
  WriteEntries({});
  EXPECT_TRUE(Run());
  EXPECT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 0u);
  const auto reads =
      (os.calls
           .Of<fake::Op::kGetPrivateProfileStringA, fake::Op::kGetPrivateProfileStringNoBestFit>());
  ASSERT_EQ(reads.size(), 1u);
  const auto& [section, key, defaultValue, bufferSize, path] = reads[0];
  EXPECT_EQ(section, "Product");
  EXPECT_EQ(key, "ExcecuteFile01");
  EXPECT_EQ(defaultValue, "END");
  EXPECT_EQ(bufferSize, 1024u);
  EXPECT_EQ(path, kIni);
}

TEST_F(CommandListTest, StartsThroughTheShellAndWaitsWithoutTimeLimit) {
  WriteEntries({{1, "setup.exe"}});
  os.AddProgram("C:\\pkg\\setup.exe");
  EXPECT_TRUE(Run());
  ASSERT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 1u);
  const platform::ShellExecuteInfo info = os.calls.Each<fake::arg::ShellExecuteExA::info>()[0];
  EXPECT_EQ(info.mask, 0x440u);
  EXPECT_EQ(info.verb, "open");
  EXPECT_EQ(info.file, "C:\\pkg\\setup.exe");
  EXPECT_EQ(info.parameters, "");
  EXPECT_FALSE(info.directory.has_value());
  EXPECT_EQ(info.show, 1);
  ASSERT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::WaitForSingleObject::milliseconds>()[0], win::kInfinite);
}

// One ini value as written, and the program and parameters it has to become. A value may carry
// quotes, which the profile read removes; that is how blanks at its ends reach the code under
// test.
struct CommandCase {
  const char* name;
  bool shiftJis;
  std::string value;
  std::string file;
  std::string parameters;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandValues : public CommandListTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandValues, BecomeProgramAndParameters) {
  const CommandCase& c = GetParam();
  if (c.shiftJis)
    os.locale.codePage = text::CodePage::ShiftJis();
  WriteEntries({{1, c.value}});
  os.AddProgram(c.file);
  // It starts, unless its name holds a character no file name holds (a
  // placeholder left as written): then the start is refused.
  EXPECT_EQ(Run(), !platform::HoldsCharacterNoNameHolds(os.locale.codePage, c.file));
  ASSERT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].file, c.file);
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].parameters, c.parameters);
}

#define PO "\x83\x7C"   // Shift_JIS, trail byte '|'
#define HYO "\x95\x5C"  // Shift_JIS, trail byte '\'

// The value is trimmed as a whole before it is split at the first bar, so blanks beside the bar
// stay: "setup.exe | /s" gives a program ending in a blank and parameters starting with one.
// Placeholders are replaced in both halves and match by case. A program with a leading backslash
// or a drive, even d:t.exe, is taken as it is; others are joined to C:\pkg\.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandValues,
    testing::Values(
        CommandCase{"BarSplits", false, "setup.exe|/s /v", "C:\\pkg\\setup.exe", "/s /v"},
        CommandCase{"BlanksAroundBarStay", false, "setup.exe | /s", "C:\\pkg\\setup.exe ", " /s"},
        CommandCase{"SecondBarIsAParameter", false, "a.exe|x|y", "C:\\pkg\\a.exe", "x|y"},
        CommandCase{"ValueTrimmed", false, "\"\t a.exe|p \v\"", "C:\\pkg\\a.exe", "p"},
        CommandCase{"TargetDirEverywhere", false,
                    "<TargetDir>\\bin\\t.exe|<TargetDir>\\a <TargetDir>\\b",
                    "C:\\Apps\\Host\\bin\\t.exe", "C:\\Apps\\Host\\a C:\\Apps\\Host\\b"},
        CommandCase{"LowerCasePlaceholdersStay", false, "<targetdir>\\t.exe|<share>",
                    "C:\\pkg\\<targetdir>\\t.exe", "<share>"},
        CommandCase{"ShareEverywhere", false, "<Share>\\s.exe|<Share> <TargetDir>",
                    "C:\\ProgramData\\Velmora\\Host\\s.exe",
                    "C:\\ProgramData\\Velmora\\Host C:\\Apps\\Host"},
        CommandCase{"RootedIsAbsolute", false, "\\tools\\t.exe", "\\tools\\t.exe", ""},
        CommandCase{"DriveIsAbsolute", false, "D:\\t.exe|x", "D:\\t.exe", "x"},
        CommandCase{"DriveRelativeIsAbsolute", false, "d:t.exe", "d:t.exe", ""},
        CommandCase{"ParentIsJoined", false, "..\\t.exe", "C:\\pkg\\..\\t.exe", ""},
        CommandCase{"FolderIsJoined", false, "sub\\t.exe", "C:\\pkg\\sub\\t.exe", ""},
        CommandCase{"EmptyProgramPartIsJoined", false, "|/x", "C:\\pkg\\", "/x"},
        CommandCase{"TrailBarIsNoBar", true, PO ".exe|p", "C:\\pkg\\" PO ".exe", "p"},
        CommandCase{"TrailBarOnlyCharacter", true, "a" PO "b", "C:\\pkg\\a" PO "b", ""}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// The keysRead field pins down where reading stopped, which the started programs alone cannot
// show: it tells a list that ended at a gap from one that read on and found nothing.
struct ListCase {
  const char* name;
  std::vector<std::pair<int, std::string>> entries;
  bool ok;
  std::vector<std::string> started;
  std::vector<std::string> keysRead;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.name;
}

class ListShapes : public CommandListTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListShapes, RunInOrderUpToEndGapOrError) {
  const ListCase& c = GetParam();
  WriteEntries(c.entries);
  // The names x.exe and end are not registered, so the rows that use them see a failed start.
  for (const char* program : {"a.exe", "b.exe", "c.exe", "d.exe"}) {
    os.AddProgram(std::string("C:\\pkg\\") + program);
  }
  EXPECT_EQ(Run(), c.ok);
  EXPECT_EQ(FilesStarted(), c.started);
  EXPECT_EQ(KeysRead(), c.keysRead);
}

const char* const k01 = "ExcecuteFile01";
const char* const k02 = "ExcecuteFile02";
const char* const k03 = "ExcecuteFile03";

// An empty value is not a missing one: the key is there, so the default END does not stand in, and
// the run fails. END is compared after trimming and by case, so "  END \t" ends the list with
// success while end is tried as a program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListShapes,
    testing::Values(
        ListCase{"GapEndsTheList",
                 {{1, "a.exe"}, {2, "b.exe"}, {4, "d.exe"}},
                 true,
                 {"C:\\pkg\\a.exe", "C:\\pkg\\b.exe"},
                 {k01, k02, k03}},
        ListCase{"EndWithBlanks",
                 {{1, "a.exe"}, {2, "\"  END \t\""}, {3, "c.exe"}},
                 true,
                 {"C:\\pkg\\a.exe"},
                 {k01, k02}},
        ListCase{"LowerCaseEndIsACommand",
                 {{1, "a.exe"}, {2, "end"}, {3, "c.exe"}},
                 false,
                 {"C:\\pkg\\a.exe", "C:\\pkg\\end"},
                 {k01, k02}},
        ListCase{"EmptyEntryFails",
                 {{1, "a.exe"}, {2, ""}, {3, "c.exe"}},
                 false,
                 {"C:\\pkg\\a.exe"},
                 {k01, k02}},
        ListCase{"BlankEntryFails", {{1, "\" \t \""}, {2, "b.exe"}}, false, {}, {k01}},
        ListCase{
            "UnknownProgramStops", {{1, "x.exe"}, {2, "b.exe"}}, false, {"C:\\pkg\\x.exe"}, {k01}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(CommandListTest, AllNinetyNineEntriesRunAndNoHundredthIsRead) {
  std::vector<std::pair<int, std::string>> entries;
  for (int n = 1; n <= 100; ++n)
    entries.emplace_back(n, "p.exe|" + std::to_string(n));
  WriteEntries(entries);
  os.AddProgram("C:\\pkg\\p.exe");
  EXPECT_TRUE(Run());
  ASSERT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 99u);
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[98].parameters, "99");
  const std::vector<std::string> keys = KeysRead();
  ASSERT_EQ(keys.size(), 99u);
  EXPECT_EQ(keys[4], "ExcecuteFile05");
  EXPECT_EQ(keys.back(), "ExcecuteFile99");
}

TEST_F(CommandListTest, ExitCodesZeroAndRebootRequiredSucceedOthersStopTheList) {
  const struct {
    std::uint32_t exitCode;
    bool ok;
  } cases[] = {{0, true}, {3010, true}, {1, false}, {3011, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    os.processes = {};
    os.calls.Clear();
    WriteEntries({{1, "a.exe"}, {2, "b.exe"}});
    os.AddProgram("C:\\pkg\\a.exe", c.exitCode);
    os.AddProgram("C:\\pkg\\b.exe");
    EXPECT_EQ(Run(), c.ok);
    EXPECT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), c.ok ? 2u : 1u);
    EXPECT_TRUE(os.kernel.AllClosed());
  }
}

TEST_F(CommandListTest, FileHandedToARunningProgramCountsAsSuccess) {
  WriteEntries({{1, "readme.txt"}, {2, "a.exe"}});
  os.AddProgram("C:\\pkg\\readme.txt").start = fake::ProgramScript::Start::kNoProcess;
  os.AddProgram("C:\\pkg\\a.exe");
  EXPECT_TRUE(Run());
  EXPECT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 2u);
  EXPECT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 1u)
      << "nothing to wait for without a process";
}

TEST_F(CommandListTest, ExitCodeThatCannotBeReadIsAFailure) {
  WriteEntries({{1, "a.exe"}, {2, "b.exe"}});
  os.AddProgram("C:\\pkg\\a.exe");
  os.AddProgram("C:\\pkg\\b.exe");
  // Hits the first program's exit code. The program ran and would have given 0, but without a code
  // that was read it cannot count as a success.
  os.FailNext(fake::Op::kGetExitCodeProcess);
  EXPECT_FALSE(Run());
  EXPECT_EQ(FilesStarted(), std::vector<std::string>{"C:\\pkg\\a.exe"});
  EXPECT_TRUE(os.AllHandlesClosed());
}

TEST_F(CommandListTest, ProgramThatFailsToStartStopsTheList) {
  WriteEntries({{1, "a.exe"}, {2, "b.exe"}});
  os.AddProgram("C:\\pkg\\a.exe").start = fake::ProgramScript::Start::kFailsToStart;
  os.AddProgram("C:\\pkg\\b.exe");
  EXPECT_FALSE(Run());
  EXPECT_EQ(FilesStarted(), std::vector<std::string>{"C:\\pkg\\a.exe"});
}

TEST_F(CommandListTest, ShareEntryIsSkippedWhenTheAppDataFolderIsMissing) {
  for (bool callFails : {false, true}) {
    SCOPED_TRACE(callFails ? "call fails" : "no folder");
    os.processes = {};
    os.calls.Clear();
    os.files.commonAppData =
        callFails ? std::optional<std::string>("C:\\ProgramData") : std::nullopt;
    if (callFails)
      os.FailNext(fake::Op::kSHGetSpecialFolderPathA);
    WriteEntries({{1, "<Share>\\s.exe"}, {2, "b.exe|<Share>"}, {3, "c.exe|<TargetDir>"}});
    os.AddProgram("C:\\pkg\\c.exe");
    EXPECT_TRUE(Run());
    EXPECT_EQ(FilesStarted(), std::vector<std::string>{"C:\\pkg\\c.exe"});
    ASSERT_EQ(os.calls.Count(fake::Op::kSHGetSpecialFolderPathA), 1u);
    EXPECT_EQ(os.calls.Each<fake::arg::SHGetSpecialFolderPathA::csidl>()[0], 0x23);
    EXPECT_FALSE(os.calls.Each<fake::arg::SHGetSpecialFolderPathA::create>()[0]);
  }
}

TEST_F(CommandListTest, FoldersAreFoundOnceBeforeTheFirstEntry) {
  WriteEntries({{1, "<TargetDir>\\a.exe"}, {2, "<Share>\\b.exe"}, {3, "<TargetDir>\\c.exe"}});
  os.AddProgram("C:\\Apps\\Host\\a.exe").onStart = [this] {
    os.registry.SetString(kKey, "InstallLocation", "D:\\Moved\\");
  };
  os.AddProgram("C:\\ProgramData\\Velmora\\Host\\b.exe");
  os.AddProgram("C:\\Apps\\Host\\c.exe");
  EXPECT_TRUE(Run());
  EXPECT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 3u);
  EXPECT_EQ(os.calls.Count(fake::Op::kRegOpenKeyExA), 1u);
  EXPECT_EQ(os.calls.Count(fake::Op::kSHGetSpecialFolderPathA), 1u);
}

TEST_F(CommandListTest, EmptyInstallFolderReplacesTargetDirWithNothing) {
  os.registry.keys.clear();
  WriteEntries({{1, "<TargetDir>\\t.exe|<Share>"}});
  os.AddProgram("\\t.exe");
  EXPECT_TRUE(Run());
  ASSERT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].file, "\\t.exe");
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].parameters,
            "C:\\ProgramData\\Velmora\\");
}

TEST_F(CommandListTest, EntryReadOnlyWhenDueSoACommandCanRewriteTheRest) {
  WriteEntries({{1, "a.exe"}, {2, "b.exe"}});
  // The rewrite happens while entry 1 is being started, before entry 2 is read. Had the list been
  // read in one go, b.exe would start, which is registered so that this would show.
  os.AddProgram("C:\\pkg\\a.exe").onStart = [this] {
    WriteEntries({{1, "a.exe"}, {2, "c.exe|changed"}, {3, "d.exe"}});
  };
  os.AddProgram("C:\\pkg\\b.exe");
  os.AddProgram("C:\\pkg\\c.exe");
  os.AddProgram("C:\\pkg\\d.exe");
  EXPECT_TRUE(Run());
  EXPECT_EQ(FilesStarted(),
            (std::vector<std::string>{"C:\\pkg\\a.exe", "C:\\pkg\\c.exe", "C:\\pkg\\d.exe"}));
}

TEST_F(CommandListTest, ACommandLongerThanTheShellTakesFailsNamingItsLength) {
  // Measured under Wine: a 1,000-byte command crashed Ambrel inside the
  // shell's start of it. "C:\pkg\" (7 bytes) and the quotation marks are
  // part of what the shell is handed; <TargetDir> may make an entry longer.
  const struct {
    const char* name;
    std::string entry;
    bool starts;
    std::string length;
  } cases[] = {
      {"file at the limit", std::string(1014, 'a'), true, ""},
      {"file one byte over", std::string(1015, 'a'), false, "1024 bytes"},
      {"parameters at the limit", "a.exe|" + std::string(1008, 'p'), true, ""},
      {"parameters one byte over", "a.exe|" + std::string(1009, 'p'), false, "1024 bytes"},
      {"grown by <TargetDir>", "<TargetDir>\\" + std::string(1011, 'a'), false, "1026 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    fresh.registry.SetString(kKey, "InstallLocation", "C:\\Apps\\Host\\");
    fake::IniLines lines = {{"ProductGUID", kGuid}, {EntryKey(1), c.entry}};
    fresh.AddFile(kIni, fake::IniText(lines));
    run::RunLog log(fresh);
    SetupDefinition definition;
    definition.ProductGUID = kGuid;
    const bool ran = RunCommandList(fresh, "C:\\pkg\\", definition, log);
    EXPECT_EQ(fresh.calls.Count(fake::Op::kShellExecuteExA), c.starts ? 1u : 0u);
    if (!c.starts) {
      EXPECT_FALSE(ran);
      EXPECT_NE(log.cause().find("ExcecuteFile01 could not be started: the command is " + c.length),
                std::string::npos)
          << log.cause();
    }
  }
}

TEST(GetShareFolder, JoinsAppDataVelmoraAndTheInstallFoldersLastPart) {
  struct Case {
    bool shiftJis;
    std::string installFolder;
    std::optional<std::string> appData;
    std::string expected;
  } cases[] = {
      {false, "C:\\Apps\\Host", "C:\\Data", "C:\\Data\\Velmora\\Host"},
      {false, "Host", "C:\\Data", "C:\\Data\\Velmora\\Host"},
      {false, "C:\\Apps\\", "C:\\Data", "C:\\Data\\Velmora\\"},
      {false, "", "C:\\Data", "C:\\Data\\Velmora\\"},
      {false, "C:\\Apps\\Host", std::nullopt, ""},
      {false, "C:\\Apps\\Host", std::string(), ""},
      {true, "C:\\Apps\\A" HYO "B", "C:\\Data", "C:\\Data\\Velmora\\A" HYO "B"},
      {false, "C:\\Apps\\A" HYO "B", "C:\\Data", "C:\\Data\\Velmora\\B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installFolder);
    fake::FakePlatform os;
    if (c.shiftJis)
      os.locale.codePage = text::CodePage::ShiftJis();
    os.files.commonAppData = c.appData;
    EXPECT_EQ(GetShareFolder(os, c.installFolder), c.expected);
  }
}

TEST(RunCommand, WithoutWaitingOnlyTheStartCountsAndErrorDialogsDropTheNoUiFlag) {
  fake::FakePlatform os;
  os.AddProgram("C:\\x.exe", 1);
  EXPECT_TRUE(RunCommand(os, "C:\\x.exe", "p", false, true));
  ASSERT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 1u);
  EXPECT_EQ(os.calls.Each<fake::arg::ShellExecuteExA::info>()[0].mask, 0x40u);
  EXPECT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 0u);
  EXPECT_FALSE(RunCommand(os, "C:\\missing.exe", "", false, false));
  EXPECT_TRUE(os.AllHandlesClosed());
}

TEST_F(CommandListTest, CommandNotInTheCodePageCannotStartAndNothingRunsInItsPlace) {
  // A-macron has no form in the code page; best fit would make it the A of
  // the program beside it.
  os.AddFile(kIni, fake::Utf16File(u"[Product]\r\nExcecuteFile01=\u0100tool.exe|/x\r\n"
                                   u"ExcecuteFile02=after.exe\r\n"));
  os.AddProgram("C:\\pkg\\Atool.exe");
  os.AddProgram("C:\\pkg\\after.exe");
  run::RunLog log(os);
  SetupDefinition definition;
  definition.ProductGUID = kGuid;
  EXPECT_FALSE(RunCommandList(os, "C:\\pkg\\", definition, log));
  EXPECT_EQ(os.calls.Count(fake::Op::kShellExecuteExA), 0u);
  EXPECT_EQ(log.cause(),
            std::string("ExcecuteFile01 ") + text::kNotInCodePage + ": the command cannot start");
  EXPECT_EQ(KeysRead(), (std::vector<std::string>{"ExcecuteFile01"}));
}

TEST_F(CommandListTest, UnicodeFileWithCharactersOfTheCodePageRuns) {
  os.AddFile(kIni, fake::Utf16File(u"[Product]\r\nExcecuteFile01=caf\u00e9.exe|/x\r\n"));
  // The character has a byte of its own in the code page, 0xE9, so the name converts without loss
  // and the program is found under that byte.
  os.AddProgram("C:\\pkg\\caf\xE9.exe");
  EXPECT_TRUE(Run());
  EXPECT_EQ(FilesStarted(), (std::vector<std::string>{"C:\\pkg\\caf\xE9.exe"}));
}

}  // namespace
}  // namespace ambrel

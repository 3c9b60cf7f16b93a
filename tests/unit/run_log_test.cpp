#include "run/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/log_lines.h"

namespace run {
namespace {

constexpr char kLogPath[] = "C:\\logs\\run.log";

// Opening a log does not create its folder, so SetUp adds it; a path into a folder that is not
// there counts as a failed open.
class RunLogFile : public testing::Test {
 protected:
  void SetUp() override { os.AddFolder("C:\\logs"); }
  std::string Content() {
    const fake::FileEntry* file = os.FindEntry(kLogPath);
    return file ? file->content : std::string("<no file>");
  }
  fake::FakePlatform os;
};

TEST_F(RunLogFile, NewFileStartsWithTheBomAndHoldsTimedCrLfLinesInUtf8) {
  os.locale.codePage = text::CodePage::ShiftJis();
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.Write("first \x93\xFA");
  log.Write("two\nlines");
  EXPECT_EQ(Content(),
            "\xEF\xBB\xBF"
            "09:30:05.250  [4242] first \xE6\x97\xA5\r\n"
            "09:30:05.250  [4242] two lines\r\n");
}

TEST_F(RunLogFile, SingleByteTextIsConvertedToo) {
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.Write("caf\xE9");
  EXPECT_EQ(Content(),
            "\xEF\xBB\xBF"
            "09:30:05.250  [4242] caf\xC3\xA9\r\n");
}

TEST_F(RunLogFile, AnExistingLogGrowsAndKeepsItsOneBom) {
  // The file already begins with a mark. Opening must append after the old text and must not write
  // a second mark in the middle.
  os.AddFile(kLogPath,
             "\xEF\xBB\xBF"
             "earlier run\r\n");
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.Write("this run");
  EXPECT_EQ(Content(),
            "\xEF\xBB\xBF"
            "earlier run\r\n09:30:05.250  [4242] this run\r\n");
}

TEST_F(RunLogFile, HeaderNamesProgramVersionTimeCommandLineLocaleLanguageAndCodePage) {
  os.startup.commandLine = "\"C:\\pkg\\Ambrel.exe\" /log=C:\\logs\\run.log";
  os.locale.systemLcid = 1041;
  os.ui.threadUiLanguage = 1041;
  os.locale.codePage = text::CodePage::ShiftJis();
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.WriteHeader("Ambrel", "1.0.0.0");
  EXPECT_EQ(fake::LogStatements(os, kLogPath),
            (std::vector<std::string>{
                "==== Ambrel 1.0.0.0, run of 2026-12-21 09:30:05",
                "Command line: \"C:\\pkg\\Ambrel.exe\" /log=C:\\logs\\run.log",
                "System locale 1041, UI language 1041, ANSI code page 932",
            }));
}

TEST_F(RunLogFile, HeaderShowsTheCommandLineAsGivenInUtf8) {
  // The ANSI command line holds the look-alike "A" of the A-macron given.
  os.startup.commandLine = "A.exe /log=C:\\logs\\run.log xAy";
  // The two command lines differ on purpose. The header has to take the wide one, so the A-macron
  // arrives as C4 80 and not as "A".
  os.startup.wideCommandLine = "A.exe /log=C:\\logs\\run.log x\xC4\x80y";
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.WriteHeader("Ambrel", "1.0.0.0");
  // Statement 0 is the heading with program, version and time; the command line follows it.
  EXPECT_EQ(fake::LogStatements(os, kLogPath)[1],
            "Command line: A.exe /log=C:\\logs\\run.log x\xC4\x80y");
}

TEST_F(RunLogFile, ALogThatCannotBeOpenedStaysSilent) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(fake::FakePlatform&)> arrange;
  } cases[] = {
      {"no such folder", "C:\\missing\\run.log", [](fake::FakePlatform&) {}},
      {"a folder of that name", "C:\\logs", [](fake::FakePlatform&) {}},
      {"read-only file", kLogPath,
       [](fake::FakePlatform& os) {
         os.AddFile(kLogPath, "kept").attributes = win::kFileAttributeReadonly;
       }},
      {"held open by another program", kLogPath,
       [](fake::FakePlatform& os) {
         os.AddFile(kLogPath, "kept");
         os.HoldOpen(kLogPath, win::kGenericWrite, 0);
       }},
      {"no byte order mark can be written", kLogPath,
       [](fake::FakePlatform& os) { os.FailAlways(fake::Op::kWriteFile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's platform, so that one case leaves no file or failure behind for the
    // next.
    fake::FakePlatform os;
    os.AddFolder("C:\\logs");
    c.arrange(os);
    RunLog log(os);
    EXPECT_FALSE(log.OpenFile(c.path));
    EXPECT_FALSE(log.enabled());
    // Counted after the failed open, since the attempt itself does make calls.
    const std::size_t calls = os.journal.size();
    log.WriteHeader("Ambrel", "1.0.0.0");
    log.Write("nothing");
    // Looking up the system's text would be a call, so a silent log gives the bare number, and
    // zero for the ticks.
    EXPECT_EQ(log.ErrorText(5), "error 5");
    EXPECT_EQ(log.Ticks(), 0u);
    EXPECT_EQ(os.journal.size(), calls) << "a silent log makes no call";
    // In the last case the file does open and only the mark cannot be written, so the handle has
    // to be closed again.
    EXPECT_TRUE(os.AllHandlesClosed());
    const fake::FileEntry* file = os.FindEntry(kLogPath);
    if (file != nullptr && !file->folder) {
      // An older file keeps its content, while a file made by the attempt may stay behind empty.
      // No part of a statement may be in either.
      EXPECT_TRUE(file->content == "kept" || file->content.empty()) << file->content;
    }
  }
}

TEST_F(RunLogFile, AWriteThatFailsEndsTheFilesPart) {
  RunLog log(os);
  ASSERT_TRUE(log.OpenFile(kLogPath));
  log.Write("kept");
  // Only one write fails. "not tried" would reach the file if the log went on, so its absence
  // shows that the first failure ends the file's part.
  os.FailNext(fake::Op::kWriteFile);
  log.Write("lost");
  log.Write("not tried");
  EXPECT_EQ(fake::LogStatements(os, kLogPath), std::vector<std::string>{"kept"});
  EXPECT_FALSE(log.enabled());
  // The three writes are the byte order mark, "kept" and "lost".
  EXPECT_EQ(std::count(os.journal.begin(), os.journal.end(), "WriteFile"), 3);
  EXPECT_TRUE(os.AllHandlesClosed());
}

TEST(RunLog, WithoutFileOrEchoItMakesNoCallAtAll) {
  fake::FakePlatform os;
  RunLog log(os);
  log.WriteHeader("Corvenna", "1.0.0.0");
  log.Write("nothing");
  EXPECT_EQ(log.ErrorText(2), "error 2");
  EXPECT_EQ(log.Ticks(), 0u);
  NoRunLog().Write("nothing either");
  EXPECT_TRUE(os.journal.empty());
}

TEST(RunLog, EchoWritesEachStatementAsOneLineWithoutItsTime) {
  fake::FakePlatform os;
  RunLog log(os);
  log.EchoToStandardOutput();
  log.Write("Installation failed.\nThe operating system");
  log.Write("second");
  EXPECT_EQ(os.startup.stdoutBytes, "Installation failed. The operating system\r\nsecond\r\n");
}

TEST(RunLog, WindowsErrorsAreNumberAndSystemText) {
  fake::FakePlatform os;
  RunLog log(os);
  // The echo switches the log on. Without it ErrorText would not ask the system and would give
  // only the number.
  log.EchoToStandardOutput();
  EXPECT_EQ(log.ErrorText(5), "error 5 (Access is denied.)");
  EXPECT_EQ(log.ErrorText(1234), "error 1234");  // the system has no text for it
  // When the lookup fails, the text falls back to the number alone.
  os.FailNext(fake::Op::kFormatMessageA);
  EXPECT_EQ(log.ErrorText(5), "error 5");
}

TEST(LogText, FileTimesAreWrittenAsUtcDates) {
  struct Case {
    std::uint64_t fileTime;
    const char* text;
  } cases[] = {
      {0, "1601-01-01 00:00:00.0000000 UTC"},
      {116444736000000000ull, "1970-01-01 00:00:00.0000000 UTC"},
      {132444736001234567ull, "2020-09-13 12:26:40.1234567 UTC"},
      {125962560000000000ull, "2000-02-29 00:00:00.0000000 UTC"},
      {94405824000000000ull, "1900-03-01 00:00:00.0000000 UTC"},
      {157520160000000000ull, "2100-03-01 00:00:00.0000000 UTC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::FileTimeText(c.fileTime), c.text) << c.fileTime;
}

TEST(LogText, SettingStatementsTellValueMissingEmptyAndCut) {
  struct Case {
    std::string read, defaultValue;
    std::uint32_t bufferSize;
    std::string statement;
  } cases[] = {
      {"1041,1033", "NO_LOCALE_ID", 256, "LocaleID = \"1041,1033\""},
      {"  1041 ", "NO_LOCALE_ID", 256, "LocaleID = \"1041\""},
      {"NO_LOCALE_ID", "NO_LOCALE_ID", 256,
       "LocaleID: missing, the default \"NO_LOCALE_ID\" stands"},
      {"", "NO_LOCALE_ID", 256, "LocaleID: empty"},
      {" \t", "NO_LOCALE_ID", 256, "LocaleID: empty"},
      {"", "", 255, "LocaleID: empty or missing"},
      {std::string(255, '1'), "NO_LOCALE_ID", 256,
       "LocaleID = \"" + std::string(255, '1') + "\" (cut at 255 bytes)"},
  };
  for (const Case& c : cases) {
    const std::size_t first = c.read.find_first_not_of(" \t");
    const std::string value =
        first == std::string::npos
            ? std::string()
            : c.read.substr(first, c.read.find_last_not_of(" \t") - first + 1);
    EXPECT_EQ(text::SettingStatement("LocaleID", c.read, value, c.defaultValue, c.bufferSize),
              c.statement);
  }
}

}  // namespace
}  // namespace run

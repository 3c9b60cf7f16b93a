// /verify, /receipt and /report on the model: what a deployment tool asks
// of both programs beside the install itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ambrel/setup_driver.h"
#include "corvenna/installer_driver.h"
#include "platform/win_constants.h"
#include "program_version.h"
#include "run/install_receipt.h"
#include "run/package_digest.h"
#include "run/sha256.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"
#include "tests/unit/log_lines.h"

namespace {

constexpr char kGuid[] = "{G}";
constexpr char kReport[] = "C:\\out\\run.json";
constexpr char kLog[] = "C:\\out\\run.log";
constexpr std::int32_t kNotInPlace = 10;

// The report the run left, also kept for the schema test where it asks for
// them (TARNWICK_REPORT_DIR).
std::string ReportText(fake::FakePlatform& os) {
  const fake::FileEntry* file = os.FindEntry(kReport);
  if (file == nullptr)
    return std::string();
  if (const char* folder = std::getenv("TARNWICK_REPORT_DIR")) {
    static int count = 0;
    std::ofstream(std::string(folder) + "/report-" + std::to_string(++count) + ".json",
                  std::ios::binary)
        << file->content;
  }
  return file->content;
}

bool LogHas(fake::FakePlatform& os, const std::string& text) {
  for (const std::string& statement : fake::LogStatements(os, kLog)) {
    if (statement.find(text) != std::string::npos)
      return true;
  }
  return false;
}

std::string Stdout(fake::FakePlatform& os) {
  return os.startup.stdoutBytes;
}

// An add-on in C:\pkg with its driver, on a host in C:\Apps\Host.
struct AddOn {
  AddOn() {
    os.startup.moduleFileName = "C:\\pkg\\Ambrel.exe";
    os.locale.systemLcid = 1033;
    fake::AddAmbrelStringTable(os);
    fake::HostEntry(os.registry, kGuid)
        .InstallLocation("C:\\Apps\\Host\\")
        .Feature("Full")
        .Version("3.5.0");
    os.AddFolder("C:\\Apps\\Host\\Prop");
    os.AddFolder("C:\\out");
    os.AddFile("C:\\pkg\\drv.sys", "driver", 0x01D5000000000000ull);
    os.AddProgram("C:\\pkg\\setup.exe");
    os.AddFile("C:\\pkg\\Ambrel.ini", fake::IniText({{"LocaleID", "1033"},
                                                     {"ProductGUID", kGuid},
                                                     {"TargetFeature", "Full"},
                                                     {"TargetVersion_Max", "4.0"},
                                                     {"TargetVersion_Min", "3.0"},
                                                     {"ExcecuteFile01", "setup.exe|/s"}}));
  }
  std::int32_t Run(std::vector<std::string> switches) {
    std::vector<std::string> args = {"Ambrel.exe", "/qn", std::string("/log=") + kLog};
    args.insert(args.end(), switches.begin(), switches.end());
    return ambrel::RunSetup(os, args);
  }
  std::string Digest() { return *run::PackageDigest(os, "C:\\pkg\\", run::AddOnContents()); }
  fake::FakePlatform os;
};

// A language pack in C:\pack with two files, on a host in C:\Tarnwick.
struct LanguagePack {
  LanguagePack() {
    os.startup.moduleFileName = "C:\\pack\\Corvenna.exe";
    os.locale.systemLcid = 1041;
    os.locale.codePage = text::CodePage::ShiftJis();
    fake::AddCorvennaStringTable(os);
    fake::HostEntry(os.registry, kGuid).InstallPath("C:\\Tarnwick\\");
    os.AddFolder("C:\\Tarnwick");
    os.AddFolder("C:\\out");
    os.AddFile("C:\\pack\\SRC\\a.txt", "alpha", 0x01D5000000000000ull);
    os.AddFile("C:\\pack\\SRC\\ja\\model.dat", "model", 0x01D5000000000000ull);
    os.AddFile("C:\\pack\\Tessaly.ini", fake::IniText({{"ProductGUID", kGuid}}));
    os.AddProgram("C:\\Tarnwick\\Nordane.exe");
  }
  std::int32_t Run(std::vector<std::string> switches) {
    std::vector<std::string> args = {"Corvenna.exe", "/qn", std::string("/log=") + kLog};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("1041");
    return corvenna::RunInstaller(os, args);
  }
  fake::FakePlatform os;
};

const model::RegKey* ReceiptOf(fake::FakePlatform& os, const std::string& digest) {
  return os.registry.Find(run::ReceiptKey(digest));
}

std::string TextValue(const model::RegKey& key, const std::string& name) {
  for (const auto& [folded, value] : key.values) {
    if (value.name == name)
      return value.bytes;
  }
  return "(none)";
}

// ---------------------------------------------------------------- /receipt

TEST(Receipt, ASuccessfulRunRecordsThePackageUnderItsDigest) {
  AddOn m;
  ASSERT_EQ(m.Run({"/receipt"}), 0);
  const model::RegKey* receipt = ReceiptOf(m.os, m.Digest());
  ASSERT_NE(receipt, nullptr);
  EXPECT_EQ(receipt->path, "SOFTWARE\\Velmora\\Tarnwick\\Receipts\\" + m.Digest());
  EXPECT_EQ(TextValue(*receipt, "Program"), std::string("Ambrel\0", 7));
  EXPECT_EQ(TextValue(*receipt, "Version"), TARNWICK_VERSION_TEXT + std::string(1, '\0'));
  EXPECT_EQ(TextValue(*receipt, "PackageFolder"), std::string("C:\\pkg\\\0", 8));
  EXPECT_EQ(TextValue(*receipt, "Result"), std::string("Completed\0", 10));
  EXPECT_EQ(TextValue(*receipt, "ExitCode"), std::string(4, '\0'));
  EXPECT_EQ(TextValue(*receipt, "Time").size(), 21u);  // 2027-01-04T18:55:57Z and its NUL
  EXPECT_TRUE(LogHas(m.os, "Receipt: HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Tarnwick\\Receipts\\"));
}

TEST(Receipt, ARestartCodeIsASuccessAndIsRecorded) {
  AddOn m;
  m.os.AddProgram("C:\\pkg\\setup.exe", 3010);
  ASSERT_EQ(m.Run({"/receipt", "/restartexitcode=3010"}), 3010);
  const model::RegKey* receipt = ReceiptOf(m.os, m.Digest());
  ASSERT_NE(receipt, nullptr);
  EXPECT_EQ(TextValue(*receipt, "ExitCode"), std::string("\xC2\x0B\0\0", 4));
  EXPECT_EQ(TextValue(*receipt, "Restart"), std::string("\x01\0\0\0", 4));
}

TEST(Receipt, NoneWithoutTheSwitchNorForAFailedRunNorForWhatIfOrVerify) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::int32_t exit;
    bool hostTooNew;
  };
  for (const Case& c : {Case{"no switch", {}, 0, false}, Case{"failed", {"/receipt"}, 7, true},
                        Case{"what-if", {"/receipt", "/whatif"}, 0, false},
                        Case{"verify", {"/receipt", "/verify"}, kNotInPlace, false}}) {
    AddOn m;
    if (c.hostTooNew)
      fake::HostEntry(m.os.registry, kGuid).Version("5.0");
    EXPECT_EQ(m.Run(c.switches), c.exit) << c.name;
    EXPECT_EQ(m.os.registry.Find(run::kReceiptsKey), nullptr) << c.name;
  }
}

TEST(Receipt, AnotherBuildIsAnotherKeyAndACopyWithNewTimesTheSame) {
  AddOn m;
  const std::string first = m.Digest();
  m.os.AddFile("C:\\pkg\\drv.sys", "driver", 0x01D6000000000000ull);
  m.os.AddFile("C:\\pkg\\notes.txt", "not part of the digest");
  EXPECT_EQ(m.Digest(), first);
  m.os.AddFile("C:\\pkg\\drv.sys", "driver 2");
  EXPECT_NE(m.Digest(), first);
  EXPECT_EQ(first.size(), 64u);
}

TEST(Receipt, OneThatCannotBeWrittenIsSaidAndTheExitCodeStays) {
  AddOn m;
  m.os.FailAlways(model::Op::kRegCreateKeyExA, win::kErrorAccessDenied);
  EXPECT_EQ(m.Run({"/receipt"}), 0);
  EXPECT_NE(m.os.startup.stderrBytes.find("The receipt cannot be written: error 5"),
            std::string::npos);
}

TEST(Receipt, TimeTextIsTheUtcDateOfTheFileTime) {
  EXPECT_EQ(run::UtcTimeText(116444736000000000ull), "1970-01-01T00:00:00Z");
  EXPECT_EQ(run::UtcTimeText(133485408000000000ull), "2024-01-01T00:00:00Z");
  EXPECT_EQ(run::UtcTimeText(126227808000000000ull - 10000000ull), "2000-12-31T23:59:59Z");
}

// ---------------------------------------------------------------- /verify

TEST(VerifyAddOn, MissingThenInPlaceAndNothingStartsOrChanges) {
  AddOn m;
  EXPECT_EQ(m.Run({"/verify"}), kNotInPlace);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kShellExecuteExA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCopyFileA), 0u);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kMessageBoxA), 0u);
  EXPECT_NE(
      Stdout(m.os).find("Result: exit=10 name=NotInPlace restart=no "
                        "cause=\"\\\"C:\\\\Apps\\\\Host\\\\Prop\\\\drv_1.sys\\\" is missing\""),
      std::string::npos)
      << Stdout(m.os);

  ASSERT_EQ(m.Run({}), 0);
  m.os.startup.stdoutBytes.clear();
  EXPECT_EQ(m.Run({"/verify"}), 0);
  EXPECT_NE(Stdout(m.os).find("Result: exit=0 name=Completed restart=no cause=\"\""),
            std::string::npos);
}

// A running host holds its driver open without sharing: the receipt, a
// registry rule, still finds the package, also after another run.
TEST(VerifyAddOn, TheReceiptHoldsOnARunningHost) {
  AddOn m;
  ASSERT_EQ(m.Run({"/receipt"}), 0);
  m.os.FindEntry("C:\\Apps\\Host\\Prop\\drv_1.sys")
      ->otherProcesses.push_back({win::kGenericRead, 0});
  EXPECT_NE(ReceiptOf(m.os, m.Digest()), nullptr);
  EXPECT_EQ(m.Run({"/receipt"}), 0);
  EXPECT_NE(ReceiptOf(m.os, m.Digest()), nullptr);
}

TEST(VerifyAddOn, AnotherDriverUnderTheNumberIsNotThePackages) {
  AddOn m;
  m.os.AddFile("C:\\Apps\\Host\\Prop\\drv_1.sys", "other driver");
  EXPECT_EQ(m.Run({"/verify"}), kNotInPlace);
  EXPECT_TRUE(LogHas(m.os, "Not in place: \"C:\\Apps\\Host\\Prop\\drv_2.sys\" is missing"));
}

TEST(VerifyAddOn, AFailingCheckEndsWithItsOwnCode) {
  AddOn m;
  m.os.registry.AddKey(fake::HostKey(kGuid));
  fake::HostEntry(m.os.registry, kGuid).Version("5.0");
  EXPECT_EQ(m.Run({"/verify"}), 7);
}

TEST(VerifyLanguagePack, NamesTheFirstFileMissingAndLogsEveryOne) {
  LanguagePack m;
  EXPECT_EQ(m.Run({"/verify"}), kNotInPlace);
  EXPECT_EQ(m.os.calls.Count(fake::Op::kCreateProcessA), 0u);
  EXPECT_EQ(m.os.FindEntry("C:\\Tarnwick\\a.txt"), nullptr);
  EXPECT_NE(Stdout(m.os).find("cause=\"\\\"C:\\\\Tarnwick\\\\a.txt\\\" is missing (and 2 more)\""),
            std::string::npos)
      << Stdout(m.os);
  EXPECT_TRUE(LogHas(m.os, "Not in place: \"C:\\Tarnwick\\ja\" is missing"));
  EXPECT_TRUE(LogHas(m.os, "Not in place: \"C:\\Tarnwick\\ja\\model.dat\" is missing"));
}

TEST(VerifyLanguagePack, InPlaceAfterTheCopyAndDifferentOnceAFileChanged) {
  LanguagePack m;
  ASSERT_EQ(m.Run({}), 0);
  EXPECT_EQ(m.Run({"/verify"}), 0);
  // An installed file another program rewrote with an older time.
  m.os.AddFile("C:\\Tarnwick\\ja\\model.dat", "changed", 0x01D4000000000000ull);
  m.os.startup.stdoutBytes.clear();
  EXPECT_EQ(m.Run({"/verify"}), kNotInPlace);
  EXPECT_NE(Stdout(m.os).find(
                "\\\"C:\\\\Tarnwick\\\\ja\\\\model.dat\\\" differs from what the package installs"),
            std::string::npos)
      << Stdout(m.os);
  EXPECT_EQ(m.os.FindEntry("C:\\Tarnwick\\ja\\model.dat")->content, "changed");
}

TEST(VerifyLanguagePack, ANewerInstalledFileIsAsTheCopyLeavesIt) {
  LanguagePack m;
  ASSERT_EQ(m.Run({}), 0);
  m.os.AddFile("C:\\Tarnwick\\a.txt", "newer", 0x01D7000000000000ull);
  EXPECT_EQ(m.Run({"/verify"}), 0);
}

// ---------------------------------------------------------------- /report

TEST(Report, AnInstallRecordsTheHostTheFilesAndTheValues) {
  AddOn m;
  ASSERT_EQ(m.Run({"/receipt", std::string("/report=") + kReport}), 0);
  const std::string report = ReportText(m.os);
  for (const std::string& part : {
           std::string("\"program\": \"Ambrel\""),
           std::string("\"mode\": \"install\""),
           std::string("\"systemLocale\": 1033"),
           std::string("\"productCode\": \"{G}\", \"version\": \"3.5.0\", \"feature\": \"Full\", "
                       "\"folders\": [\"C:\\\\Apps\\\\Host\\\\\"]"),
           std::string("\"arguments\": [\"/qn\", \"/log=C:\\\\out\\\\run.log\", \"/receipt\", "
                       "\"/report=C:\\\\out\\\\run.json\"]"),
           std::string("\"outcome\": {\"exitCode\": 0, \"name\": \"Completed\", \"restart\": "
                       "false, \"cause\": \"\"}"),
           "{\"path\":\"C:\\\\Apps\\\\Host\\\\Prop\\\\drv_1.sys\",\"action\":\"moved\",\"size\":6,"
           "\"lastWriteTime\":\"2019-05-01T09:26:47Z\",\"sha256\":\"" +
               run::Sha256Hex("driver") + "\"}",
           std::string("\"name\": \"ExitCode\", \"type\": \"REG_DWORD\", \"data\": 0}"),
           std::string("\"name\": \"Program\", \"type\": \"REG_SZ\", \"data\": \"Ambrel\"}"),
       }) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  }
  // Only what stays is listed: no lock, no temporary file, nothing of the package.
  EXPECT_EQ(report.find(".lck"), std::string::npos);
  EXPECT_EQ(report.find(".tmp"), std::string::npos);
  EXPECT_EQ(report.find("C:\\\\pkg\\\\drv.sys"), std::string::npos);
}

TEST(Report, ARerunListsTheFileItLeftAndAFailureItsCause) {
  AddOn m;
  ASSERT_EQ(m.Run({}), 0);
  ASSERT_EQ(m.Run({std::string("/report=") + kReport}), 0);
  EXPECT_NE(ReportText(m.os).find("drv_1.sys\",\"action\":\"left\""), std::string::npos);

  fake::HostEntry(m.os.registry, kGuid).Version("5.0");
  EXPECT_EQ(m.Run({std::string("/report=") + kReport}), 7);
  EXPECT_NE(ReportText(m.os).find("\"exitCode\": 7, \"name\": \"LaterVersionInstalled\""),
            std::string::npos);
}

TEST(Report, AVerifyRunAndALanguagePackInJapanese) {
  LanguagePack m;
  m.os.AddFile("C:\\pack\\SRC\\\x93\xfa\x96\x7b.txt", "nihon", 0x01D5000000000000ull);
  ASSERT_EQ(m.Run({std::string("/report=") + kReport}), 0);
  const std::string installed = ReportText(m.os);
  EXPECT_NE(installed.find("\"ansiCodePage\": 932"), std::string::npos);
  EXPECT_NE(
      installed.find("C:\\\\Tarnwick\\\\\xE6\x97\xA5\xE6\x9C\xAC.txt\",\"action\":\"created\""),
      std::string::npos)
      << installed;
  EXPECT_NE(installed.find("\"folders\": [\"C:\\\\Tarnwick\\\\\"]"), std::string::npos);

  ASSERT_EQ(m.Run({"/verify", std::string("/report=") + kReport}), 0);
  const std::string verified = ReportText(m.os);
  EXPECT_NE(verified.find("\"mode\": \"verify\""), std::string::npos);
  EXPECT_NE(verified.find("a.txt\",\"action\":\"left\""), std::string::npos) << verified;
  EXPECT_NE(verified.find("\"keysCreated\": []"), std::string::npos);
}

TEST(Report, WrittenWholeOrNotAtAll) {
  // The write fails midway: no report, and nothing beside it.
  AddOn m;
  m.os.AddFile(kReport, "the report before");
  m.os.beforeCall = [&m](const std::string& operation) {
    if (operation.rfind("WriteFile", 0) == 0 && m.os.FindEntry("C:\\out\\run.json.4242.new"))
      m.os.FailNext(model::Op::kWriteFile, 1, win::kErrorDiskFull);
  };
  EXPECT_EQ(m.Run({std::string("/report=") + kReport}), 0);
  m.os.beforeCall = nullptr;
  EXPECT_EQ(m.os.FindEntry(kReport)->content, "the report before");
  EXPECT_EQ(m.os.FindEntry("C:\\out\\run.json.4242.new"), nullptr);
  EXPECT_NE(m.os.startup.stderrBytes.find("The report \"C:\\out\\run.json\" cannot be written"),
            std::string::npos);
}

TEST(Report, NeverWrittenThroughANameThatIsThere) {
  // A name planted beside the report, a link to a file elsewhere: left alone.
  AddOn m;
  m.os.AddFile("C:\\elsewhere\\precious.txt", "precious");
  m.os.AddFile("C:\\out\\run.json.4242.new").linkTarget = "C:\\elsewhere\\precious.txt";
  EXPECT_EQ(m.Run({std::string("/report=") + kReport}), 0);
  EXPECT_EQ(m.os.FindEntry("C:\\elsewhere\\precious.txt")->content, "precious");
  EXPECT_EQ(m.os.FindEntry(kReport), nullptr);
  EXPECT_NE(m.os.startup.stderrBytes.find("cannot be made: error 80"), std::string::npos);
}

// Refused as every malformed switch of the list is, before anything is done.
TEST(Report, AMalformedSwitchIsRefusedBeforeAnythingIsDone) {
  AddOn m;
  EXPECT_EQ(m.Run({"/report="}), 1639);
  EXPECT_NE(m.os.startup.stderrBytes.find(
                "The switch \"/report=\" is refused: the report needs a file name"),
            std::string::npos)
      << m.os.startup.stderrBytes;
}

}  // namespace

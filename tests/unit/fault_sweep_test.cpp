// Every platform call of a passing run, failed in turn: one run per call
// index, with exactly that call failing. Each run must end in one of the
// program's own outcomes, show the message of that outcome and no other, and
// leave no handle open; which outcomes a failure may lead to is given per
// operation in a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ambrel/setup_driver.h"
#include "corvenna/installer_driver.h"
#include "corvenna/tree_copy.h"
#include "messages/corvenna_messages.h"
#include "platform/platform_calls.h"
#include "platform/win_constants.h"
#include "tests/unit/ambrel_strings.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"
#include "tests/unit/ini_text.h"
#include "tests/unit/machine_changes.h"
#include "text/log_text.h"

namespace {

// Shift_JIS characters whose trail byte is a backslash.
#define HYO "\x95\x5C"  // 表
// Code that looks for backslashes byte by byte would split a path in the middle of these
// characters. They are macros so that they join the string literals beside them; as separate
// literals they also end the hex escape, which would otherwise run on into a following hex digit.
#define SO "\x83\x5C"   // ソ
#define NOU "\x94\x5C"  // 能

constexpr char kProductCode[] = "{G}";
constexpr char kVekParentKey[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}";
constexpr char kPackage[] = "C:\\" HYO "\\";  // the program's own folder
constexpr char kHost[] = "C:\\Apps\\" SO;     // the host's install folder
constexpr std::uint32_t kJapanese = 1041;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint64_t kOld = 0x01D0000000000000ull;
constexpr std::uint64_t kNew = 0x01D5000000000000ull;

using Machine = std::unique_ptr<fake::FakePlatform>;
using Args = std::vector<std::string>;

// The common start of both scenarios: code page 932, and the same language for system and thread.
// The program sits in kPackage, so its own folder already has a backslash as trail byte. The
// switches of a case are not in commandLine; they reach the program as Args.
Machine JapaneseMachine(const std::string& program) {
  auto os = std::make_unique<fake::FakePlatform>();
  os->locale.codePage = text::CodePage::ShiftJis();
  os->locale.systemLcid = kJapanese;
  os->ui.threadUiLanguage = kJapanese;
  os->startup.commandLine = program;
  os->startup.moduleFileName = kPackage + program;
  return os;
}

// ---------------------------------------------------------------- the table

// The exit codes a failure of one call may end with. `occurrence` counts the
// calls of that operation in the run, from 1; 0 stands for every call not
// given a row of its own.
struct AllowedOutcome {
  const char* operation;
  int occurrence;
  std::set<int> exitCodes;
  const char* why;
  // When set, it lifts only the sweep's extra rule that a failed change must not end in 0;
  // exitCodes still applies.
  bool retried = false;  // the logic tries the call once more after this failure
};

// An exact occurrence wins wherever it stands in the table, and the general row is the fallback.
// With Ambrel's rows for CreateFileA, the 10th call gets the row for 10 and the 9th the row for 0.
// Of several general rows the last one counts. The result points into the table, and is null when
// the operation has no fitting row.
const AllowedOutcome* FindRow(const std::vector<AllowedOutcome>& table,
                              const std::string& operation, int occurrence) {
  const AllowedOutcome* general = nullptr;
  for (const AllowedOutcome& row : table) {
    if (row.operation != operation)
      continue;
    if (row.occurrence == occurrence)
      return &row;
    if (row.occurrence == 0)
      general = &row;
  }
  return general;
}

// Failures that must never read as success, whichever program makes the
// call: every call that changes the machine, but for the changes a run may
// go without.
bool MustNotSucceed(const std::string& operation) {
  static const std::set<std::string> mayFailUnseen = {
      "DeleteFileA",             // removes only what the run made for itself
      "SetFileDispositionInfo",  // likewise: the run's own lock or marker
      "WriteFile",               // the run log's lines
  };
  // A name the platform's table does not have gives false. MoveFileExA is marked as a change and
  // is not in the set above, so it gives true; DeleteFileA is in the set and gives false.
  const platform::CallInfo* call = platform::FindCall(operation);
  return call != nullptr && call->effect == platform::CallEffect::kChanges &&
         mayFailUnseen.count(operation) == 0;
}

// Calls whose failure the platform does not report, or that only the
// console hiding makes: the run passes as if nothing had failed.
std::vector<AllowedOutcome> HarmlessRows() {
  // Each row has occurrence 0 and allows exit 0 alone, so a run that fails because of one of these
  // calls breaks the test. The rows keep bare pointers, which stay valid because they point to
  // string literals.
  const char* const why = "cannot fail, or only leaves the console visible";
  std::vector<AllowedOutcome> rows;
  for (const char* operation :
       {"GetCommandLineA", "GetCommandLineUtf8", "GetCommandLineNoBestFit", "GetAnsiCodePage",
        "GetSystemDefaultLCID", "GetThreadUILanguage", "GetTickCount", "GetCurrentProcessId",
        "Sleep", "PathIsRelativeA", "GetConsoleProcessList", "GetSystemTimeAsFileTime",
        "GetConsoleTitleA", "SetConsoleTitleA", "FindWindowA", "ShowWindow"}) {
    rows.push_back({operation, 0, {0}, why});
  }
  const char* const asked = "a window station that cannot be asked counts as visible";
  for (const char* operation : {"GetProcessWindowStation", "GetUserObjectInformationA"})
    rows.push_back({operation, 0, {0}, asked});
  rows.push_back(
      {"EnforceRedirectionTrust", 0, {0}, "a policy the system lacks is logged, nothing else"});
  // The sweep checks for open handles after these failures too, so a handle must count as closed
  // even when its close reports an error.
  const char* const released = "a close that fails still releases the handle";
  for (const char* operation : {"RegCloseKey", "FindClose", "CloseHandle"})
    rows.push_back({operation, 0, {0}, released});
  return rows;
}

// Appends without looking for duplicates. The what-if table of Corvenna gets a second general row
// for GetFileAttributesExA this way; FindRow takes the later one, and both allow only 0.
std::vector<AllowedOutcome> With(std::vector<AllowedOutcome> rows,
                                 const std::vector<AllowedOutcome>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The table with some rows replaced (same operation and occurrence) or added.
std::vector<AllowedOutcome> Overriding(std::vector<AllowedOutcome> table,
                                       const std::vector<AllowedOutcome>& rows) {
  for (const AllowedOutcome& row : rows) {
    const auto same = std::find_if(table.begin(), table.end(), [&](const AllowedOutcome& r) {
      return std::string(r.operation) == row.operation && r.occurrence == row.occurrence;
    });
    if (same != table.end()) {
      *same = row;
    } else {
      table.push_back(row);
    }
  }
  return table;
}

// ---------------------------------------------------------------- the programs

// A message as the user sees it: in a box, or as a statement of the report
// on standard output where the run shows no boxes.
struct Shown {
  std::string text;
  std::uint32_t icon;  // MB_ICON* bits
};

enum class Messages { kInBoxes, kInReport };

std::vector<Shown> ShownMessages(const fake::FakePlatform& os, Messages where) {
  std::vector<Shown> shown;
  if (where == Messages::kInBoxes) {
    for (const auto& [owner, text, caption, type] : os.calls.Of<fake::Op::kMessageBoxA>()) {
      EXPECT_EQ(type & ~win::kMbIconMask, win::kMbOk);
      shown.push_back({text, type & win::kMbIconMask});
    }
    return shown;
  }
  EXPECT_EQ(os.calls.Count(fake::Op::kMessageBoxA), 0u);
  // Message box with the error icon: "<text>", not shown
  const std::map<std::string, std::uint32_t> icons = {{"error", win::kMbIconError},
                                                      {"warning", win::kMbIconWarning},
                                                      {"information", win::kMbIconInformation}};
  std::istringstream report(os.startup.stdoutBytes);
  const std::string prefix = "Message box with the ";
  const std::string iconEnd = " icon: \"";
  // getline takes off only the line feed, so the carriage return of each line is still there to
  // match.
  const std::string suffix = "\", not shown\r";
  for (std::string line; std::getline(report, line);) {
    const std::size_t icon = line.find(iconEnd);
    // Skips the report's other statements. The length is tested before compare because size()
    // minus the suffix length would wrap around on a shorter line.
    if (line.rfind(prefix, 0) != 0 || icon == std::string::npos || line.size() < suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    // For an error box with the text Done, the prefix is 21 characters long and iconEnd is found
    // at 26, so the name is 5 characters from 21. The text begins at 26 + 8 = 34; the line with
    // its carriage return has 51 characters and the suffix 13, which leaves 51 - 13 - 34 = 4.
    const std::string name = line.substr(prefix.size(), icon - prefix.size());
    const std::size_t begin = icon + iconEnd.size();
    shown.push_back({line.substr(begin, line.size() - suffix.size() - begin),
                     icons.count(name) ? icons.at(name) : 0u});
  }
  return shown;
}

// How a message's text reads where it is shown: a report has one line per statement.
std::string AsShown(const std::string& text, Messages where) {
  return where == Messages::kInBoxes ? text : text::OneLine(text);
}

bool ReportCut(Messages where, const std::string& failedOperation) {
  return where == Messages::kInReport && failedOperation == "WriteStdout";
}

// Standard output holds exactly that text, or, beside a report, that text among it.
void ExpectStandardOutput(const fake::FakePlatform& os, Messages where, const std::string& text) {
  // With boxes the match is exact, so an empty text demands that nothing was written. Beside a
  // report an empty text checks nothing.
  if (where == Messages::kInBoxes) {
    EXPECT_EQ(os.startup.stdoutBytes, text);
  } else if (!text.empty()) {
    EXPECT_NE(os.startup.stdoutBytes.find(text), std::string::npos) << text;
  }
}

// What the sweep needs to know of one installer. arrange builds a new machine on each call, so
// what one failed run leaves behind cannot affect the next.
struct Program {
  std::function<Machine()> arrange;
  std::function<int(fake::FakePlatform&, const Args&)> run;
  std::set<int> exitCodes;
  // Checks the messages against the exit code; gives a short name of the outcome.
  std::function<std::string(const fake::FakePlatform&, const Args&, Messages where, int exitCode,
                            const std::string& failedOperation)>
      checkMessages;
};

// ---- Ambrel: three commands (one in a Shift_JIS folder, one in the shared
// data folder, one ending with 3010), a folder named like a driver before
// the driver file, and a different drv_1.sys already deployed.

Machine AmbrelMachine() {
  Machine os = JapaneseMachine("Ambrel.exe");
  fake::AddAmbrelStringTable(*os);
  // Version 3.5.0 lies between the TargetVersion limits 3.0 and 4.0 and the feature equals
  // TargetFeature, so the clean run gets past these checks and on to the commands and the driver
  // copy.
  fake::HostEntry(os->registry, kProductCode)
      .InstallLocation(std::string(kHost) + "\\")
      .Feature("Full")
      .Version("3.5.0");
  os->AddFile(std::string(kPackage) + "Ambrel.ini",
              fake::IniText({{"LocaleID", "1033,1041"},
                             {"ProductGUID", "{G}"},
                             {"TargetFeature", "Full"},
                             {"TargetVersion_Max", "4.0"},
                             {"TargetVersion_Min", "3.0"},
                             {"ExcecuteFile01", NOU "\\setup.exe|/s"},
                             {"ExcecuteFile02", "<Share>\\" SO ".exe|/q"},
                             {"ExcecuteFile03", "<TargetDir>\\Tools\\post.exe|/r"}}));
  // Each command runs until it is waited for.
  os->AddProgram(std::string(kPackage) + NOU "\\setup.exe").runningWaits = 1;
  os->AddProgram("C:\\ProgramData\\Velmora\\" SO "\\" SO ".exe").runningWaits = 1;
  // Ends with the reboot code, 3010, which must count as success: the clean run is expected to
  // return 0.
  os->AddProgram(std::string(kHost) + "\\Tools\\post.exe", win::kErrorSuccessRebootRequired)
      .runningWaits = 1;
  // In upper-case order a.sys comes before drv.sys, so the search has to pass over the folder and
  // ask for a next entry.
  os->AddFolder(std::string(kPackage) + "a.sys");
  os->AddFile(std::string(kPackage) + "drv.sys", "driver v2", kNew);
  // Same base name but other content, so drv_1.sys must be left alone and the new driver go to
  // drv_2.sys.
  os->AddFile(std::string(kHost) + "\\Prop\\drv_1.sys", "driver v1", kOld);
  return os;
}

std::string Content(fake::FakePlatform& os, const std::string& path) {
  const fake::FileEntry* entry = os.FindEntry(path);
  return entry == nullptr ? "(missing)" : entry->content;
}

void ExpectAmbrelInstalled(fake::FakePlatform& os) {
  std::vector<std::string> started;
  for (const platform::ShellExecuteInfo& info : os.calls.Each<fake::arg::ShellExecuteExA::info>())
    started.push_back(info.file);
  // Compares full paths and order. An entry without a mark starts in the program's own folder, and
  // TargetDir becomes the install folder without a doubled backslash, though the registry value
  // ends in one. The part after the bar, such as /s, is not in info.file.
  EXPECT_EQ(started, (std::vector<std::string>{
                         std::string(kPackage) + NOU "\\setup.exe",
                         "C:\\ProgramData\\Velmora\\" SO "\\" SO ".exe",
                         std::string(kHost) + "\\Tools\\post.exe",
                     }));
  // The search itself gives a.sys and the one further call gives drv.sys, after which the listing
  // stops.
  EXPECT_EQ(std::count(os.journal.begin(), os.journal.end(), "FindNextFileNoBestFit"), 1)
      << "the folder a.sys is passed over";
  EXPECT_EQ(Content(os, std::string(kHost) + "\\Prop\\drv_1.sys"), "driver v1");
  EXPECT_EQ(Content(os, std::string(kHost) + "\\Prop\\drv_2.sys"), "driver v2");
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\Prop\\drv_2.tmp"), nullptr);
  EXPECT_EQ(os.FindEntry(std::string(kHost) + "\\Prop\\drv.lck"), nullptr);
}

// The message each exit code is reported with.
std::uint32_t AmbrelMessageFor(int exitCode) {
  // Several codes share a message: 3 and 4 give 103, and 2, 5 and 6 give 105, so the text alone
  // does not tell the exit code. A code without an entry makes at() throw, which fails the test.
  static const std::map<int, std::uint32_t> messages = {{0, 102}, {1, 104}, {2, 105}, {3, 103},
                                                        {4, 103}, {5, 105}, {6, 105}, {7, 106}};
  return messages.at(exitCode);
}

std::string CheckAmbrelMessages(const fake::FakePlatform& os, const Args& args, Messages where,
                                int exitCode, const std::string& failedOperation) {
  const bool quiet = std::find(args.begin() + 1, args.end(), "/q") != args.end();
  const std::vector<Shown> shown = ShownMessages(os, where);
  ExpectStandardOutput(os, where, exitCode == 4 ? fake::FrameworkFailureStdout() : "");
  std::ostringstream outcome;
  outcome << "exit " << exitCode;
  if (exitCode == 0 && quiet) {
    EXPECT_TRUE(shown.empty());
    return outcome.str() + ", no message";
  }
  // A report that cannot be written loses its lines, the message's among them.
  if (shown.empty() && ReportCut(where, failedOperation))
    return outcome.str() + ", message not written";
  EXPECT_EQ(shown.size(), 1u);
  // An EXPECT does not stop the function, so without this return shown[0] would be read from an
  // empty vector.
  if (shown.empty())
    return outcome.str() + ", no message";
  const std::uint32_t message = AmbrelMessageFor(exitCode);
  // A string that cannot be loaded leaves the box empty, never another text.
  const std::string text =
      failedOperation == "LoadStringA" ? std::string() : fake::AmbrelText(kJapanese, message);
  EXPECT_EQ(shown[0].text, AsShown(text, where));
  EXPECT_EQ(shown[0].icon, exitCode == 0 ? win::kMbIconInformation : win::kMbIconError);
  outcome << ", message " << message << (shown[0].text.empty() ? " (empty)" : "");
  return outcome.str();
}

// The numbered rows follow the order in which the program makes its calls: the five
// GetPrivateProfileStringA rows stand for LocaleID, ProductGUID, TargetFeature, TargetVersion_Max
// and TargetVersion_Min. That operation has no general row, so a sixth such read in the clean run
// would fail the sweep until it is given one.
const std::vector<AllowedOutcome> kAmbrelTable = With(
    HarmlessRows(),
    {
        {"GetModuleHandleA", 0, {4}, "no module: the framework cannot start"},
        {"GetModuleFileNameA", 0, {4}, "the framework cannot name the program"},
        {"GetModuleFileNameNoBestFit", 0, {3}, "the program's folder is unknown"},
        {"GetPrivateProfileStringA", 1, {1}, "no LocaleID is refused"},
        {"GetPrivateProfileStringA", 2, {2}, "no ProductGUID finds no product"},
        {"GetPrivateProfileStringA", 3, {5}, "no TargetFeature is refused"},
        {"GetPrivateProfileStringA", 4, {6}, "no TargetVersion_Max is refused"},
        {"GetPrivateProfileStringA", 5, {6}, "no TargetVersion_Min is refused"},
        {"GetPrivateProfileStringNoBestFit",
         0,
         {3},
         "a command entry not read exactly cannot start"},
        {"RegOpenKeyExA", 1, {2}, "the uninstall entry is missing"},
        {"RegOpenKeyExA", 2, {5}, "the feature cannot be read"},
        {"RegOpenKeyExA", 3, {6}, "the version cannot be read"},
        {"RegOpenKeyExA", 0, {3}, "without the install folder the commands and the copy fail"},
        {"RegQueryValueExA", 1, {5}, "the feature cannot be read"},
        {"RegQueryValueExA", 2, {5}, "the feature cannot be read"},
        {"RegQueryValueExA", 3, {6}, "the version cannot be read"},
        {"RegQueryValueExA", 4, {6}, "the version cannot be read"},
        {"RegQueryValueExNoBestFit",
         0,
         {3},
         "without the install folder the commands and the copy fail"},
        {"SHGetSpecialFolderPathA", 0, {0}, "without the shared folder its entry is skipped"},
        {"ShellExecuteExA", 0, {3}, "a command that cannot start fails the list"},
        {"WaitForSingleObject", 0, {3}, "a command not seen to end has no exit code"},
        {"GetExitCodeProcess", 0, {3}, "an exit code not read is no success"},
        {"FindFirstFileNoBestFit", 0, {0}, "a search that cannot be made finds nothing to deploy"},
        {"FindNextFileNoBestFit",
         0,
         {0, 3},
         "a listing that breaks off before the driver file, or stale copies left"},
        {"PathFileExistsA",
         1,
         {0},
         "drv_1.sys taken for free: the move refuses, the next is tried"},
        {"PathFileExistsA", 0, {0}, "a file that cannot be compared counts as differing"},
        {"CreateFileA", 0, {0}, "a file that cannot be compared counts as differing"},
        {"CreateFileA",
         10,
         {3},
         "a temporary copy that cannot be opened to see where it landed is not counted"},
        {"CreateFileA",
         11,
         {3},
         "a deployed copy that cannot be opened to see where it landed is not counted"},
        {"GetFinalPathNameByHandleA",
         0,
         {0, 3},
         "a Prop that cannot be told from a link is not held; a copy whose place cannot be "
         "read is not counted"},
        {"GetFileInformationByHandle", 0, {0}, "a file that cannot be compared differs"},
        {"ReadFile", 0, {0}, "a file that cannot be compared differs"},
        {"CopyFileA", 0, {3}, "the driver file is not deployed"},
        {"MoveFileExA", 0, {3}, "the driver file is not deployed"},
        {"DeleteFileA", 0, {0}, "the temporary file stays, under no .sys name"},
        {"GetFileAttributesA", 0, {0}, "a Prop whose attributes cannot be read shows no link"},
        {"SetFileDispositionInfo", 0, {0}, "the lock stays, a plain file the next run takes"},
        {"LoadStringA", 0, {0}, "the success box is shown empty"},
        {"MessageBoxA", 0, {0}, "the outcome stands without its box"},
    });

// What-if: the changes are only planned, so their calls never reach the
// machine; the reads are the real run's.
const std::vector<AllowedOutcome> kWhatIfReportRows = {
    {"GetLocalTime", 0, {0}, "the report's header shows another time"},
    {"WriteStdout", 0, {0}, "a line of the report is lost"},
    // Each planned change is checked against a look at the machine.
    {"GetFileAttributesExA", 0, {0}, "a look that fails shows no reason to refuse the change"},
};
// Namespace-scope tables are built from top to bottom, so this must stay below the two it copies.
// Rows for calls that a what-if run does not make are simply not looked up; the numbered rows for
// reads apply unchanged.
const std::vector<AllowedOutcome> kAmbrelWhatIfTable = With(kAmbrelTable, kWhatIfReportRows);

const Program kAmbrel = {
    AmbrelMachine,
    [](fake::FakePlatform& os, const Args& args) { return int(ambrel::RunSetup(os, args)); },
    {0, 1, 2, 3, 4, 5, 6, 7},
    CheckAmbrelMessages,
};

// ---- Corvenna: a pack with a new, a read-only older and a newer-installed
// file, a sub-folder missing in the install folder, an updater that needs
// two waits and finds a message queued, and a Vek key first refused.

Machine CorvennaMachine() {
  Machine os = JapaneseMachine("Corvenna.exe");
  fake::AddCorvennaStringTable(*os);
  const std::string host = std::string(kHost) + "\\";
  const std::string source = std::string(kPackage) + "SRC\\";
  fake::HostEntry(os->registry, kProductCode).InstallPath(host);
  os->AddFile(
      std::string(kPackage) + "Tessaly.ini",
      fake::IniText({{"ProductGUID", "{G}"}, {"Nordane_Option", "/lang ja"}, {"AddVEK", "1"}}));
  // Pack and install folder are set up against each other. The first file has no installed
  // counterpart and is copied; old.dat is newer in the pack (kNew against kOld) and replaces the
  // installed one; newer.dat is older there and must leave the installed one as it is.
  os->AddFile(source + SO ".txt", "new", kNew);
  os->AddFile(source + "Lang\\old.dat", "pack", kNew);
  os->AddFile(source + "Lang\\newer.dat", "pack", kOld);
  os->AddFile(source + "Lang\\" NOU "\\screens.txt", "screens", kNew);
  os->AddFile(host + "Lang\\old.dat", "installed", kOld).attributes |= win::kFileAttributeReadonly;
  os->AddFile(host + "Lang\\newer.dat", "installed", kNew);
  // Two waits time out and the third sees the end, which is why three waits are expected later.
  os->AddProgram(host + "Nordane.exe").runningWaits = 2;
  os->ui.messageQueue.push_back(platform::WindowMessage{0, 0x0400, 1, 2, 3, 4, 5});
  fake::RegKey& parent = os->registry.AddKey(kVekParentKey);
  // Refuses the first attempt to create the Vek key, so the clean run also takes the path that
  // opens up the access list with RegSetKeySecurity and tries again.
  parent.refuseSubKeys = true;
  return os;
}

void ExpectCorvennaInstalled(fake::FakePlatform& os) {
  const std::string host = std::string(kHost) + "\\";
  EXPECT_EQ(Content(os, host + SO ".txt"), "new");
  EXPECT_EQ(Content(os, host + "Lang\\old.dat"), "pack");
  EXPECT_EQ(os.FindEntry(host + "Lang\\old.dat")->attributes & win::kFileAttributeReadonly, 0u);
  EXPECT_EQ(Content(os, host + "Lang\\newer.dat"), "installed");
  EXPECT_EQ(os.calls.Each<fake::arg::Mkdir::path>(), std::vector<std::string>{host + "Lang\\" NOU});
  EXPECT_EQ(Content(os, host + "Lang\\" NOU "\\screens.txt"), "screens");
  EXPECT_EQ(os.calls.Count(fake::Op::kWaitForSingleObject), 3u) << "two waits time out";
  EXPECT_EQ(os.calls.Count(fake::Op::kDispatchMessageA), 1u);
  EXPECT_EQ(os.calls.Count(fake::Op::kRegCreateKeyExA), 2u) << "the first create is refused";
  EXPECT_NE(os.registry.Find(std::string(kVekParentKey) + "\\Vek"), nullptr);
  EXPECT_EQ(os.FindEntry(host + corvenna::kCopyMarkerName), nullptr);
}

const auto& kLocaleBox = corvenna::messages::kLocaleRejectedText;
const auto& kCopyBox = corvenna::messages::kCopyFailedText;
const auto& kUpdaterBox = corvenna::messages::kUpdaterFailedText;
const auto& kRegistryBox = corvenna::messages::kRegistryFailedText;

std::string CheckCorvennaMessages(const fake::FakePlatform& os, const Args& /*args*/,
                                  Messages where, int exitCode,
                                  const std::string& failedOperation) {
  // The host message comes from the string table, so it is empty when LoadStringA fails. The other
  // messages are constants and do not depend on that call.
  const std::string hostBox = AsShown(
      failedOperation == "LoadStringA" ? std::string() : fake::CorvennaText(kJapanese, 104), where);
  // The messages each exit code may be reported with, in order.
  const std::map<int, std::vector<std::vector<std::string>>> allowed = {
      {0, {{}}},
      {1, {{}}},
      {2, {{hostBox}, {kLocaleBox, hostBox}}},
      {3, {{kCopyBox}}},
      {4, {{kCopyBox}}},
      {6, {{}, {kUpdaterBox}}},
      {8, {{kLocaleBox}}},
      {9, {{kRegistryBox}, {kUpdaterBox, kRegistryBox}}},
  };
  std::vector<std::string> texts;
  for (const Shown& message : ShownMessages(os, where)) {
    texts.push_back(message.text);
    EXPECT_EQ(message.icon, win::kMbIconWarning);
  }
  // The texts are compared as a whole sequence, so an extra, missing or reordered message fails.
  // Exit 2, for example, accepts the host message alone or after the locale message, but not the
  // locale message alone.
  const auto& sequences = allowed.at(exitCode);
  EXPECT_NE(std::find(sequences.begin(), sequences.end(), texts), sequences.end())
      << texts.size() << " messages";
  std::string expectedStdout;
  if (exitCode == 1)
    expectedStdout = fake::FrameworkFailureStdout();
  // Exit 6 has two forms: the updater message with no text expected on standard output, or no
  // message and kNoWorkDirectoryText there instead.
  if (exitCode == 6 && texts.empty())
    expectedStdout = corvenna::messages::kNoWorkDirectoryText;
  ExpectStandardOutput(os, where, expectedStdout);

  std::ostringstream outcome;
  outcome << "exit " << exitCode;
  for (const std::string& text : texts) {
    // Only a label for the summary: a text that matches none of the four counts as the host
    // message, and whether it was allowed has been checked above.
    outcome << (text == kLocaleBox     ? ", locale message"
                : text == kCopyBox     ? ", copy message"
                : text == kUpdaterBox  ? ", updater message"
                : text == kRegistryBox ? ", registry message"
                                       : ", host message");
  }
  if (texts.empty())
    outcome << (expectedStdout.empty() ? ", no message" : ", standard output");
  return outcome.str();
}

// A clean run of this program shows no box, so MessageBoxA and LoadStringA need no rows: the sweep
// fails only calls that the clean run makes. The first RegCreateKeyExA is refused by the machine
// anyway, so failing it changes nothing and its row is marked as retried; the second must succeed,
// or the run ends in 9.
const std::vector<AllowedOutcome> kCorvennaTable = With(
    HarmlessRows(),
    {
        {"GetModuleHandleA", 0, {1}, "no module: the framework cannot start"},
        {"GetModuleFileNameA", 0, {1}, "the framework cannot name the program"},
        {"GetModuleFileNameNoBestFit", 0, {6}, "the program's folder is unknown"},
        {"GetPrivateProfileStringA", 1, {2}, "the default product code finds no host"},
        {"GetPrivateProfileStringA", 0, {0}, "AddVEK's default asks for no key"},
        {"GetPrivateProfileStringNoBestFit", 0, {6}, "an option not read exactly starts nothing"},
        {"RegOpenKeyExA", 1, {2}, "the host's install folder is not found"},
        {"RegOpenKeyExA", 2, {9}, "the access list cannot be opened up"},
        {"RegQueryValueExNoBestFit", 0, {2}, "the host's install folder is not found"},
        {"FindFirstFileNoBestFit", 0, {4}, "a folder there that cannot be listed is not copied"},
        {"FindNextFileNoBestFit", 0, {4}, "a listing that breaks off is a folder not copied"},
        {"_access", 1, {3}, "an existing folder taken for missing cannot be created"},
        {"_access", 0, {0}, "the missing folder is created all the same"},
        {"_mkdir", 0, {3}, "the missing folder is not created"},
        {"CreateFileA", 0, {0, 4}, "copied over unopened, or not written into unchecked"},
        {"GetFileAttributesExA", 0, {0}, "an installed file of unknown age is kept"},
        {"GetFileAttributesA", 1, {0}, "an install folder of unknown attributes shows no link"},
        {"GetFileAttributesA", 2, {0}, "a sub-folder of unknown attributes shows no link"},
        {"GetFileAttributesA", 0, {4}, "the read-only file stays read-only and refuses"},
        {"WriteFile", 0, {0}, "the marker holds no start: a cut copy is not repaired"},
        {"GetFileInformationByHandle", 0, {0, 4}, "the marker stays, or unchecked: not written"},
        {"GetFinalPathNameByHandleA", 0, {0, 4}, "the marker stays, or unchecked: not written"},
        {"SetFileDispositionInfo", 0, {0}, "the copy marker stays: the next run compares"},
        {"SetFileAttributesA", 0, {4}, "the read-only file stays read-only and refuses"},
        {"CopyFileA", 0, {4}, "a file is not copied"},
        {"DeleteFileA", 0, {0}, "the copy marker stays: the next run compares again"},
        {"CreateProcessA", 0, {6}, "the updater does not start"},
        {"WaitForSingleObject", 0, {0}, "a failed wait ends the waiting"},
        {"PeekMessageA", 0, {0}, "the message waits for the next round"},
        {"DispatchMessageA", 0, {0}, "the message is taken off the queue all the same"},
        {"RegCreateKeyExA", 1, {0}, "refused anyway: the access list is opened up", true},
        {"RegCreateKeyExA", 2, {9}, "the Vek key is not created"},
        {"RegSetKeySecurity", 0, {9}, "the refused key stays refused"},
    });

// Overriding replaces the inherited row for the second RegOpenKeyExA, which allowed only 9, by one
// that allows 0. The PathFileExistsA row has no counterpart in Corvenna's table and is added.
const std::vector<AllowedOutcome> kCorvennaWhatIfTable =
    Overriding(With(kCorvennaTable, kWhatIfReportRows),
               {
                   // The report names the settings file; the settings are read all the same.
                   {"PathFileExistsA", 0, {0}, "the settings file is reported as not found"},
                   // The second looks for the Vek key that would be created.
                   {"RegOpenKeyExA", 2, {0}, "the key's creation is only planned"},
               });

const Program kCorvenna = {
    CorvennaMachine,
    [](fake::FakePlatform& os, const Args& args) { return int(corvenna::RunInstaller(os, args)); },
    {0, 1, 2, 3, 4, 6, 8, 9},
    CheckCorvennaMessages,
};

// ---------------------------------------------------------------- the sweep

// One program in one mode: its switches, where its messages go, what its
// calls' failures may lead to, and what its passing run does.
struct SweepCase {
  const char* name;
  const Program* program;
  Args args;
  // Has to agree with args: kInReport goes with /whatif, where the messages are looked for on
  // standard output.
  Messages messages;
  const std::vector<AllowedOutcome>* table;
  std::function<void(fake::FakePlatform&)> expectPassingRun;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

// Run apart from the sweep, so that a broken scenario shows as such. Only here is the machine's
// end state compared; the sweep looks at exit code, messages and handles.
TEST_P(FaultSweep, ScenarioPassesWithEveryCallSucceeding) {
  const SweepCase& c = GetParam();
  Machine os = c.program->arrange();
  EXPECT_EQ(c.program->run(*os, c.args), 0);
  EXPECT_TRUE(os->AllHandlesClosed());
  c.expectPassingRun(*os);
  c.program->checkMessages(*os, c.args, c.messages, 0, std::string());
}

TEST_P(FaultSweep, EveryCallFailedInTurn) {
  const SweepCase& c = GetParam();
  const Program& program = *c.program;
  // This run only serves to count the calls. Up to its failed call each later run repeats it, so
  // an index from 1 to calls meets the same call as here, as long as the program behaves the same
  // on equal machines.
  Machine clean = program.arrange();
  ASSERT_EQ(program.run(*clean, c.args), 0) << "the scenario itself must pass";
  const std::uint64_t calls = clean->CallCount();

  std::map<std::string, int> outcomes;
  // OnCall counts a call before it compares the number, so the first call is 1 and an index of 0
  // would fail nothing.
  for (std::uint64_t i = 1; i <= calls; ++i) {
    Machine os = program.arrange();
    os->FailCall(i, kAccessDenied);
    const int exitCode = program.run(*os, c.args);
    // Must be an ASSERT: with fewer than i calls nothing was failed, and the journal entry read
    // next would be out of range.
    ASSERT_GE(os->journal.size(), i) << "the run took another way before call " << i;
    const std::string& operation = os->journal[i - 1];
    // Counts the failed call itself, so the result is at least 1 and never meets the 0 of a
    // general row. If nine CreateFileA calls came before this one, it is number 10 and gets the
    // row of that number if there is one.
    const int occurrence = static_cast<int>(
        std::count(os->journal.begin(), os->journal.begin() + static_cast<long>(i), operation));
    SCOPED_TRACE("call " + std::to_string(i) + ": " + operation + " #" +
                 std::to_string(occurrence) + ", exit " + std::to_string(exitCode));

    EXPECT_TRUE(os->AllHandlesClosed());
    EXPECT_EQ(program.exitCodes.count(exitCode), 1u) << "not one of the program's codes";
    const AllowedOutcome* row = FindRow(*c.table, operation, occurrence);
    // Does not stop the sweep, so one test run names every operation that lacks a row.
    if (row == nullptr) {
      ADD_FAILURE() << "no row for " << operation;
    } else {
      EXPECT_EQ(row->exitCodes.count(exitCode), 1u) << row->why;
      // A second check beside the table: for a call that MustNotSucceed picks out, even a row that
      // allows 0 does not let the failure pass as success, unless the row says the call is
      // retried.
      if (MustNotSucceed(operation) && !row->retried) {
        EXPECT_NE(exitCode, 0) << "a failed write or start reads as success";
      }
    }
    // The messages are checked here as a side effect: checkMessages reports wrong ones itself and
    // returns the name under which the outcome is counted.
    ++outcomes[program.checkMessages(*os, c.args, c.messages, exitCode, operation)];
  }

  std::ostringstream seen;
  for (const auto& [outcome, count] : outcomes)
    seen << (seen.tellp() > 0 ? "; " : "") << outcome << " x" << count;
  RecordProperty("call_indices_swept", static_cast<int>(calls));
  RecordProperty("distinct_outcomes", seen.str());
  std::cout << "[ sweep    ] " << c.name << ": " << calls << " call indices swept, "
            << outcomes.size() << " distinct outcomes: " << seen.str() << "\n";
}

// A what-if run reads the machine and leaves it as it was: nothing written,
// nothing started.
std::function<void(fake::FakePlatform&)> ExpectNothingChanged(
    const std::function<Machine()>& arrange) {
  // Captured by copy, because the parameter is gone by the time the test calls the returned
  // function.
  return [arrange](fake::FakePlatform& os) {
    const Machine before = arrange();
    // Equal counts together with every earlier path found again mean that no file was added or
    // removed. An ASSERT leaves only this lambda, so the message check after it still runs.
    ASSERT_EQ(os.files.entries.size(), before->files.entries.size());
    for (const auto& [key, entry] : before->files.entries) {
      SCOPED_TRACE(entry.path);
      const fake::FileEntry* now = os.FindEntry(entry.path);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->content, entry.content);
      EXPECT_EQ(now->attributes, entry.attributes);
      EXPECT_EQ(now->lastWriteTime, entry.lastWriteTime);
    }
    EXPECT_EQ(os.registry.keys.size(), before->registry.keys.size());
    // Sees what the comparison of end states cannot: a change undone again before the end, or a
    // message box.
    EXPECT_EQ(fake::ChangingCallsMade(os), std::vector<std::string>{});
  };
}

const Args kAmbrelArgs = {"Ambrel.exe"};
const Args kCorvennaArgs = {"Corvenna.exe", "1033", "1041"};

// Takes the list by value, so the base arguments shared by both cases stay as they are.
Args WithSwitch(Args args, const std::string& cmdSwitch) {
  args.push_back(cmdSwitch);
  return args;
}

// Four cases run both tests each. A program is swept twice on the same machine setup, and only the
// switch, the place of the messages, the table and the final check differ. The case names become
// part of the test names, so they must differ and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Drivers, FaultSweep,
    testing::Values(SweepCase{"Ambrel", &kAmbrel, kAmbrelArgs, Messages::kInBoxes, &kAmbrelTable,
                              ExpectAmbrelInstalled},
                    SweepCase{"AmbrelWhatIf", &kAmbrel, WithSwitch(kAmbrelArgs, "/whatif"),
                              Messages::kInReport, &kAmbrelWhatIfTable,
                              ExpectNothingChanged(AmbrelMachine)},
                    SweepCase{"Corvenna", &kCorvenna, kCorvennaArgs, Messages::kInBoxes,
                              &kCorvennaTable, ExpectCorvennaInstalled},
                    SweepCase{"CorvennaWhatIf", &kCorvenna, WithSwitch(kCorvennaArgs, "/whatif"),
                              Messages::kInReport, &kCorvennaWhatIfTable,
                              ExpectNothingChanged(CorvennaMachine)}),
    [](const testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

}  // namespace

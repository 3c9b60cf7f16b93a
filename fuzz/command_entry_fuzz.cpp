// One command entry through RunCommandList: the value as the profile call
// hands it over is trimmed, "<TargetDir>" replaced, an entry with "<Share>"
// skipped or filled in, and split at its first bar; a relative program is
// put behind the program's folder. A plain reference built from the text
// references says which program and parameters must be started, if any, and
// whether the list succeeds; every handle is closed; and no command handed
// to the shell is longer than it takes.
//
// Input: a code-page byte, a scenario byte (low bits: how the program ends;
// 0x08: no "InstallLocation"; 0x10: no application data folder), then the
// entry's value, the install location and the application data folder,
// separated by NULs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ambrel/command_list.h"
#include "fuzz/code_pages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/text_reference.h"
#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace {

namespace ref = fuzz::reference;

constexpr char kModuleDirectory[] = "C:\\pkg\\";
constexpr char kIniPath[] = "C:\\pkg\\Ambrel.ini";
const std::string kUninstallKey = fake::HostKey("{G}");

struct Scenario {
  fake::ProgramScript::Start start = fake::ProgramScript::Start::kRuns;
  std::uint32_t exitCode = 0;
  std::optional<std::string> installLocation;
  std::optional<std::string> appData;
};

Scenario ReadScenario(fuzz::FuzzInput& input, unsigned char selector, std::string& value) {
  using Start = fake::ProgramScript::Start;
  constexpr struct {
    Start start;
    std::uint32_t exitCode;
  } kEnds[] = {{Start::kRuns, 0},      {Start::kRuns, 3010},      {Start::kRuns, 1},
               {Start::kNoProcess, 0}, {Start::kFailsToStart, 0}, {Start::kRuns, 1641}};
  Scenario s;
  const auto& end = kEnds[(selector & 0x07) % (sizeof kEnds / sizeof kEnds[0])];
  s.start = end.start;
  s.exitCode = end.exitCode;
  value = input.Field();
  // One entry only: a line break, LF or a CR alone, would begin the next
  // line of the file.
  std::replace(value.begin(), value.end(), '\n', '\t');
  std::replace(value.begin(), value.end(), '\r', '\t');
  std::string location = input.Field();
  std::string appData = input.Field();
  if ((selector & 0x08) == 0)
    s.installLocation = location;
  if ((selector & 0x10) == 0)
    s.appData = appData;
  return s;
}

struct Expected {
  bool starts = false;
  std::string program;
  std::string parameters;
  bool result = true;
  bool runs = true;  // what the program's script gives, once it is started
};

// The longest command the shell is handed, "file" parameters, in bytes.
constexpr std::size_t kLongestShellCommand = 1023;

std::size_t ShellForm(const std::string& program, const std::string& parameters) {
  return program.size() + 2 + (parameters.empty() ? 0 : 1 + parameters.size());
}

// The shell refuses a name no file can have: a wildcard, a quote, a bar or
// an angle bracket standing as a character of its own.
bool NameHeld(const text::CodePage& cp, const std::string& name) {
  const std::vector<std::size_t> boundaries = ref::Boundaries(cp, name);
  bool held = true;
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i)
    held = held && !ref::IsSingleByteOneOf(name, boundaries, i, "*?\"<>|");
  return held;
}

// Whether a path holds %NAME% of a variable the model's environment
// defines: the start of such a path fails with error 3, as it does under
// Wine.
bool NamesADefinedVariable(const fake::FakePlatform& os, const text::CodePage& cp,
                           const std::string& path) {
  std::size_t open = ref::Find(cp, path, "%", 0);
  while (open != text::mbcs::npos) {
    const std::size_t close = ref::Find(cp, path, "%", open + 1);
    if (close == text::mbcs::npos)
      return false;
    const std::string name = text::mbcs::FoldAscii(path.substr(open + 1, close - open - 1));
    if (os.processes.environment.count(name) != 0)
      return true;
    open = close;
  }
  return false;
}

// The steps of one entry, each on the plain references.
Expected Reference(fake::FakePlatform& os, const text::CodePage& cp, const std::string& raw,
                   const Scenario& s) {
  std::string installFolder = s.installLocation.value_or("");
  if (ref::EndsWithOneOf(cp, installFolder, "\\"))
    installFolder.pop_back();
  std::string shareFolder;
  if (s.appData && !s.appData->empty()) {
    const std::size_t last = ref::FindLastOf(cp, installFolder, "\\");
    shareFolder = *s.appData + "\\Velmora\\" +
                  (last == text::mbcs::npos ? installFolder : installFolder.substr(last + 1));
  }

  Expected e;
  std::string command = ref::Trim(cp, raw);
  if (command == "END")
    return e;
  if (command.empty()) {
    e.result = false;
    return e;
  }
  command = ref::ReplaceAll(cp, command, "<TargetDir>", installFolder);
  if (ref::Find(cp, command, "<Share>", 0) != text::mbcs::npos) {
    if (shareFolder.empty())
      return e;
    command = ref::ReplaceAll(cp, command, "<Share>", shareFolder);
  }
  auto [program, parameters] = ref::SplitAtFirst(cp, command, '|');
  // Which paths are relative is the platform's answer, not the logic's.
  e.program = os.PathIsRelativeA(program) ? kModuleDirectory + program : program;
  e.parameters = parameters;
  // Longer than the shell takes: never handed to it, and the list fails.
  if (ShellForm(e.program, e.parameters) > kLongestShellCommand) {
    e.result = false;
    return e;
  }
  e.starts = true;
  const bool exitAccepted = s.exitCode == 0 || s.exitCode == win::kErrorSuccessRebootRequired;
  e.runs = s.start == fake::ProgramScript::Start::kNoProcess ||
           (s.start == fake::ProgramScript::Start::kRuns && exitAccepted);
  e.result = NameHeld(cp, e.program) && e.runs;
  return e;
}

// Whether no file can have this path: it goes through a file (the settings
// file's own name, blanks after it dropped), or through a folder whose name
// ends in a blank or in two dots, which no folder keeps (Windows drops the
// blanks and dots that end a name it makes, and of a folder's name on the
// way finds only one dot dropped: "sub.\b.txt", not "sub \b.txt").
bool PathCannotExist(fake::FakePlatform& os, const text::CodePage& cp, const std::string& path) {
  char last = 0;
  char beforeLast = 0;
  for (std::size_t pos = 0; pos < path.size(); pos += cp.CharLength(path, pos)) {
    const bool single = cp.CharLength(path, pos) == 1;
    if (single && (path[pos] == '\\' || path[pos] == '/')) {
      if (last == ' ' || (last == '.' && beforeLast == '.'))
        return true;
      const fake::FileEntry* entry = os.FindEntry(path.substr(0, pos));
      if (entry != nullptr && !entry->folder)
        return true;
    }
    beforeLast = last;
    last = single ? path[pos] : 0;
  }
  return false;
}

// Once the program is there: one in a folder with a percent sign starts by
// its bare name from that folder, where the folder can be made the current
// one; and a path that still names a defined variable fails to start.
void StartFromOwnFolder(fake::FakePlatform& os, const text::CodePage& cp, Expected& e) {
  const std::size_t slash = ref::FindLastOf(cp, e.program, "\\/");
  if (slash != text::mbcs::npos &&
      ref::Find(cp, e.program.substr(0, slash), "%", 0) != text::mbcs::npos) {
    const std::string folder = e.program.substr(0, slash == 2 ? 3 : slash);
    const fake::FileEntry* entry = os.FindEntry(folder);
    if (entry != nullptr && entry->folder) {
      e.program = e.program.substr(slash + 1);
      // A name with a colon is no bare name: it is not looked for there.
      e.result =
          NameHeld(cp, e.program) && e.runs && ref::Find(cp, e.program, ":", 0) == text::mbcs::npos;
    }
  }
  e.result = e.result && !NamesADefinedVariable(os, cp, e.program);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const text::CodePage cp = fuzz::PickCodePage(input.Byte());
  std::string value;
  const Scenario scenario = ReadScenario(input, input.Byte(), value);

  fake::FakePlatform os;
  os.locale.codePage = cp;
  os.AddFile(kIniPath, "[Product]\r\nExcecuteFile01=" + value + "\r\n");
  if (scenario.installLocation)
    os.registry.SetString(kUninstallKey, "InstallLocation", *scenario.installLocation);
  os.files.commonAppData = scenario.appData;

  // What the profile call gives for the entry is where the logic starts.
  const std::string raw =
      os.GetPrivateProfileStringA("Product", "ExcecuteFile01", "END", 1024, kIniPath);
  Expected expected = Reference(os, cp, raw, scenario);
  // A program at a path no file can have: the start is tried and fails.
  const bool canExist = !PathCannotExist(os, cp, expected.program);
  expected.result = expected.result && (canExist || !expected.starts);
  if (expected.starts && canExist) {
    fake::ProgramScript& program = os.AddProgram(expected.program, scenario.exitCode);
    program.start = scenario.start;
    StartFromOwnFolder(os, cp, expected);
  }

  ambrel::SetupDefinition definition;
  definition.ProductGUID = "{G}";
  const bool result = ambrel::RunCommandList(os, kModuleDirectory, definition);

  FUZZ_CHECK(result == expected.result);
  FUZZ_CHECK(os.calls.Count(fake::Op::kShellExecuteExA) == (expected.starts ? 1u : 0u));
  if (expected.starts) {
    const platform::ShellExecuteInfo started =
        os.calls.Each<fake::arg::ShellExecuteExA::info>().front();
    FUZZ_CHECK(started.file == expected.program);
    FUZZ_CHECK(started.parameters == expected.parameters);
    FUZZ_CHECK(started.verb == "open" && !started.directory);
  }
  // No text reaches the shell longer than its buffers take.
  for (const platform::ShellExecuteInfo& started :
       os.calls.Each<fake::arg::ShellExecuteExA::info>())
    FUZZ_CHECK(ShellForm(started.file, started.parameters) <= kLongestShellCommand);
  FUZZ_CHECK(os.AllHandlesClosed());
  return 0;
}

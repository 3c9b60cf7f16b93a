// The locale lists of both programs against a plain reference: Ambrel's
// "LocaleID" is cut at every comma that is a character of its own, and an
// item must equal the system locale's decimal text; Corvenna accepts when one
// of its arguments equals that text, or when it has none.
//
// Input: a code-page byte, a locale byte (a few well-known locales, else the
// next four bytes), then the LocaleID list and Corvenna's arguments,
// separated by NULs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/locale_check.h"
#include "corvenna/installer_driver.h"
#include "fuzz/code_pages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/text_reference.h"
#include "messages/corvenna_messages.h"
#include "run/run_switches.h"
#include "tests/unit/corvenna_strings.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace {

using corvenna::messages::kLocaleRejectedText;
constexpr std::size_t kMostArguments = 8;

std::uint32_t PickLocale(fuzz::FuzzInput& input) {
  constexpr std::array<std::uint32_t, 5> kKnown = {1041, 1033, 1034, 3082, 2052};
  const unsigned char pick = input.Byte();
  if (pick < kKnown.size())
    return kKnown[pick];
  std::uint32_t lcid = 0;
  for (int i = 0; i < 4; ++i)
    lcid = (lcid << 8) | input.Byte();
  return lcid;
}

// "%d" of the identifier, with the traditional Spanish sort read as the modern one.
std::string ExpectedLocaleText(std::uint32_t lcid) {
  return std::to_string(static_cast<std::int32_t>(lcid == 1034 ? 3082 : lcid));
}

bool ListAccepts(const text::CodePage& cp, const std::string& list, const std::string& locale) {
  if (list.empty())
    return true;
  if (list == "NO_LOCALE_ID")
    return false;
  const std::vector<std::size_t> b = fuzz::reference::Boundaries(cp, list);
  std::size_t itemStart = 0;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    if (!fuzz::reference::IsSingleByteOneOf(list, b, i, ","))
      continue;
    if (list.substr(itemStart, b[i] - itemStart) == locale)
      return true;
    itemStart = b[i] + 1;
  }
  return list.substr(itemStart) == locale;
}

bool ArgumentsAccept(const std::vector<std::string>& args, const std::string& locale) {
  if (args.size() < 2)
    return true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == locale)
      return true;
  }
  return false;
}

void CheckAmbrel(const text::CodePage& cp, std::uint32_t lcid, const std::string& list) {
  fake::FakePlatform os;
  os.locale.codePage = cp;
  os.locale.systemLcid = lcid;
  ambrel::SetupDefinition definition;
  definition.LocaleID = list;
  FUZZ_CHECK(ambrel::CheckSystemLocale(os, definition) ==
             ListAccepts(cp, list, ExpectedLocaleText(lcid)));
  FUZZ_CHECK(os.AllHandlesClosed());
}

// A machine on which every other step of the language pack passes, so that
// the outcome tells the locale decision alone.
void CheckCorvenna(const text::CodePage& cp, std::uint32_t lcid,
                   const std::vector<std::string>& args) {
  fake::FakePlatform os;
  os.locale.codePage = cp;
  os.locale.systemLcid = lcid;
  os.startup.moduleFileName = "C:\\pack\\Corvenna.exe";
  fake::AddCorvennaStringTable(os);
  fake::HostEntry(os.registry, "{G}").InstallPath("C:\\Tarnwick\\");
  os.AddFile("C:\\pack\\Tessaly.ini", "[Product]\r\nProductGUID={G}\r\n");
  os.AddFile("C:\\pack\\SRC\\model.dat", "pack");
  os.AddFolder("C:\\Tarnwick");
  os.AddProgram("C:\\Tarnwick\\Nordane.exe");

  // The shared switches leave the list first; a malformed or repeated one
  // refuses the command line (1639), /? ends the run with 0; neither decides
  // on the locale.
  std::vector<std::string> candidates = args;
  const run::RunSwitches switches = run::TakeRunSwitches(candidates);
  const bool refused = !switches.malformed.empty();
  const bool accepted =
      refused || switches.help || ArgumentsAccept(candidates, ExpectedLocaleText(lcid));
  const corvenna::InstallerResult result = corvenna::RunInstaller(os, args);
  const std::int32_t expected =
      refused ? 1639 : (accepted ? corvenna::Installed : corvenna::LocaleNotAccepted);
  FUZZ_CHECK(result == expected);
  std::size_t rejections = 0;
  for (const std::string& text : os.calls.Each<fake::arg::MessageBoxA::text>())
    rejections += text == kLocaleRejectedText ? 1 : 0;
  const bool boxesShown = !switches.noMessageBoxes && !switches.whatIf;
  FUZZ_CHECK(rejections == (accepted || !boxesShown ? 0u : 1u));
  FUZZ_CHECK(os.AllHandlesClosed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const text::CodePage cp = fuzz::PickCodePage(input.Byte());
  const std::uint32_t lcid = PickLocale(input);
  const std::string list = input.Field();
  std::vector<std::string> args = {"Corvenna.exe"};
  while (!input.empty() && args.size() <= kMostArguments)
    args.push_back(input.Field());

  CheckAmbrel(cp, lcid, list);
  CheckCorvenna(cp, lcid, args);
  return 0;
}

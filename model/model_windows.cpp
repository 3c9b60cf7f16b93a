// The model's calls on the program's own session: start-up, resources and
// message boxes, the console and windows, the locale.

#include "model/windows_model.h"

#include "model/model_detail.h"
#include "platform/win_constants.h"
#include "text/code_page.h"

namespace model {
namespace {

using win::kErrorInvalidHandle;
using win::kErrorResourceLangNotFound;

// The one window station there is: MakeGetProcessWindowStation hands it out and
// MakeGetUserObjectInformationA accepts no other.
constexpr platform::WindowStationHandle kWindowStation{0x60};

}  // namespace

// ---------------------------------------------------------------- process start-up

std::string WindowsModel::MakeGetCommandLineA() {
  // This call has no way to report an error, so what Enter returns is dropped and the command line
  // is given regardless. The other calls here that ignore Enter's result do the same.
  Enter(Op::kGetCommandLineA);
  return startup.commandLine;
}

// The wide command line, where one is set, wins over the ANSI one, since it can hold characters
// the code page cannot.
std::string WindowsModel::MakeGetCommandLineUtf8() {
  Enter(Op::kGetCommandLineUtf8);
  if (startup.wideCommandLine)
    return *startup.wideCommandLine;
  return text::AnsiToUtf8Text(locale.codePage.id(), startup.commandLine);
}

std::string WindowsModel::MakeGetCommandLineNoBestFit() {
  Enter(Op::kGetCommandLineNoBestFit);
  // With no wide line, the ANSI text is all there is and nothing in it needs replacing.
  if (!startup.wideCommandLine)
    return startup.commandLine;
  // Without best fit, "*" for what the code page cannot hold.
  const std::string& utf8 = *startup.wideCommandLine;
  std::string ansi;
  // Converted one character at a time, because the exact flag covers the whole text passed in: a
  // single conversion would tell that something was lost, but not where. NextUtf8Char moves pos
  // on.
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::string character;
    text::AppendUtf8Char(character, text::NextUtf8Char(utf8, pos));
    const text::AnsiConversion converted = text::Utf8ToAnsiText(locale.codePage.id(), character);
    // The bytes of an inexact conversion are thrown away, so a look-alike never gets through: "a",
    // a character the code page lacks and "b" give "a*b".
    ansi += converted.exact ? converted.bytes : std::string("*");
  }
  return ansi;
}

// Failure gives the null handle, which MakeLoadStringA still takes as the program's own file.
ModuleHandle WindowsModel::MakeGetModuleHandleA() {
  if (Enter(Op::kGetModuleHandleA))
    return ModuleHandle{};
  return startup.module;
}

// The checks run in a fixed order: no name, a name not held exactly, then a buffer too short. An
// inexact name is thus refused whatever the buffer size.
platform::ErrorOr<std::string> WindowsModel::MakeGetModuleFileNameNoBestFit(
    std::uint32_t bufferChars) {
  if (const auto error = Enter(Op::kGetModuleFileNameNoBestFit))
    return *error;
  if (startup.moduleFileName.empty())
    return platform::WinError{win::kErrorModNotFound};
  if (!startup.moduleFileNameHeldExactly)
    return platform::WinError{win::kErrorNoUnicodeTranslation};
  // Equal sizes fail too, as the NUL needs a place: a 10-byte path needs bufferChars of at least
  // 11.
  if (startup.moduleFileName.size() >= bufferChars)
    return platform::WinError{win::kErrorInsufficientBuffer};
  return startup.moduleFileName;
}

// Unlike the NoBestFit call, this one returns the name even when it isn't held exactly.
platform::ErrorOr<std::string> WindowsModel::MakeGetModuleFileNameA(std::uint32_t bufferChars) {
  if (const auto error = Enter(Op::kGetModuleFileNameA))
    return *error;
  if (startup.moduleFileName.empty())
    return platform::WinError{win::kErrorModNotFound};
  // A path that does not fit the buffer with its NUL is reported, not cut.
  if (startup.moduleFileName.size() >= bufferChars)
    return platform::WinError{win::kErrorInsufficientBuffer};
  return startup.moduleFileName;
}

// Output piles up in startup.stdoutBytes in call order. A write made to fail adds nothing, and the
// caller isn't told.
void WindowsModel::MakeWriteStdout(const std::string& bytes) {
  if (Enter(Op::kWriteStdout))
    return;
  startup.stdoutBytes += bytes;
}

void WindowsModel::MakeWriteStderr(const std::string& bytes) {
  if (Enter(Op::kWriteStderr))
    return;
  startup.stderrBytes += bytes;
}

platform::Status WindowsModel::MakeEnforceRedirectionTrust() {
  if (const auto error = Enter(Op::kEnforceRedirectionTrust))
    return *error;
  // A second way to fail, besides Enter. The enforced flag is set only when neither applies.
  if (startup.redirectionTrustError)
    return *startup.redirectionTrustError;
  startup.redirectionTrustEnforced = true;
  return platform::Success();
}

// ---------------------------------------------------------------- resources and message boxes

std::uint16_t WindowsModel::MakeGetThreadUILanguage() {
  Enter(Op::kGetThreadUILanguage);
  return ui.threadUiLanguage;
}

// Strings are kept in blocks of sixteen, one for each language: a block
// the language has lacks the string's name; a block only other languages
// have lacks the language.
platform::WinError WindowsModel::MissingStringError(std::uint32_t id,
                                                    std::uint16_t language) const {
  bool inLanguage = false;
  bool inOthers = false;
  for (const auto& [entry, text] : ui.strings) {
    // Whole division gives the block: id 20 is in block 1, with ids 16 to 31, so a string with id
    // 17 counts for it and one with id 32 does not.
    if (entry.second / 16 != id / 16)
      continue;
    (entry.first == language ? inLanguage : inOthers) = true;
  }
  // A block found in no language at all gets the name error as well, not the language error.
  if (!inLanguage && inOthers)
    return platform::WinError{kErrorResourceLangNotFound};
  return platform::WinError{win::kErrorResourceNameNotFound};
}

platform::ErrorOr<std::string> WindowsModel::MakeLoadStringA(ModuleHandle module, std::uint32_t id,
                                                             std::uint16_t language) {
  if (const auto error = Enter(Op::kLoadStringA))
    return *error;
  // A null module stands for the program's own file, as in Windows.
  if (module != startup.module && module != ModuleHandle{})
    return platform::WinError{win::kErrorResourceNameNotFound};
  // Only the exact language and id match; there is no falling back to another language.
  const auto it = ui.strings.find({language, id});
  if (it == ui.strings.end())
    return MissingStringError(id, language);
  return it->second;
}

platform::ErrorOr<int> WindowsModel::MakeMessageBoxA(WindowHandle /*owner*/,
                                                     const std::string& /*text*/,
                                                     const std::string& /*caption*/,
                                                     std::uint32_t /*type*/) {
  if (const auto error = Enter(Op::kMessageBoxA))
    return *error;
  constexpr int kIdOk = 1;  // the user closes every box with OK
  return kIdOk;
}

// ---------------------------------------------------------------- console and windows

platform::ErrorOr<std::string> WindowsModel::MakeGetConsoleTitleA(std::uint32_t bufferSize) {
  if (const auto error = Enter(Op::kGetConsoleTitleA))
    return *error;
  // An unset title stands for having no console. The calls below that need a console test it the
  // same way; an empty title still counts as one.
  if (!console.title)
    return platform::WinError{kErrorInvalidHandle};
  // As Wine reads it: at most bufferSize - 1 characters, in as many whole
  // characters as fit the buffer. A NUL fits behind single-byte text, while
  // double-byte text can fill the buffer with none.
  const CodePage& cp = locale.codePage;
  std::size_t end = 0;
  // Counts characters while end moves in bytes. With bufferSize 4, "abcdef" gives "abc"; three
  // double-byte characters pass the loop as 6 bytes, and the cut below leaves two of them, filling
  // all 4. Written as chars + 1, the test also holds for bufferSize 0, where bufferSize - 1 would
  // wrap round.
  for (std::uint32_t chars = 0; end < console.title->size() && chars + 1 < bufferSize; ++chars)
    end += cp.CharLength(*console.title, end);
  return WholeCharsWithin(cp, console.title->substr(0, end), bufferSize);
}

platform::Status WindowsModel::MakeSetConsoleTitleA(const std::string& title) {
  if (const auto error = Enter(Op::kSetConsoleTitleA))
    return *error;
  // Setting a title can't bring a console into being; it only replaces one that is there.
  if (!console.title)
    return platform::WinError{kErrorInvalidHandle};
  console.title = title;
  return platform::Success();
}

platform::ErrorOr<std::uint32_t> WindowsModel::MakeGetConsoleProcessList() {
  if (const auto error = Enter(Op::kGetConsoleProcessList))
    return *error;
  if (!console.title)
    return platform::WinError{kErrorInvalidHandle};
  return console.attachedProcesses;
}

// The title must match in full, case included, so a caller that has just set a title through
// MakeSetConsoleTitleA finds the window by that same text. A className left out matches; one given
// must be the console's.
WindowHandle WindowsModel::MakeFindWindowA(const std::optional<std::string>& className,
                                           const std::string& windowName) {
  if (Enter(Op::kFindWindowA))
    return WindowHandle{};
  if (!console.title || *console.title != windowName)
    return WindowHandle{};
  if (className && *className != "ConsoleWindowClass")
    return WindowHandle{};
  return console.window;
}

bool WindowsModel::MakeShowWindow(WindowHandle window, int /*showCommand*/) {
  if (Enter(Op::kShowWindow))
    return false;
  // The null test matters when console.window is itself null: the two would compare equal and
  // report a window that isn't there.
  return window != WindowHandle{} && window == console.window;
}

std::uint32_t WindowsModel::MakeGetTickCount() {
  Enter(Op::kGetTickCount);
  return console.tickCount;
}

std::uint32_t WindowsModel::MakeGetCurrentProcessId() {
  Enter(Op::kGetCurrentProcessId);
  return console.processId;
}

// The length is ignored and nothing waits; what Enter does is the whole effect.
void WindowsModel::MakeSleep(std::uint32_t /*milliseconds*/) {
  Enter(Op::kSleep);
}

platform::WindowStationHandle WindowsModel::MakeGetProcessWindowStation() {
  if (Enter(Op::kGetProcessWindowStation))
    return platform::WindowStationHandle{};
  return kWindowStation;
}

platform::ErrorOr<std::uint32_t> WindowsModel::MakeGetUserObjectInformationA(
    platform::WindowStationHandle object) {
  if (const auto error = Enter(Op::kGetUserObjectInformationA))
    return *error;
  if (object != kWindowStation)
    return platform::WinError{kErrorInvalidHandle};
  return console.windowStationFlags;
}

// The window and the message range are ignored: the front of the queue is returned whatever was
// asked for.
std::optional<platform::WindowMessage> WindowsModel::MakePeekMessageA(WindowHandle /*window*/,
                                                                      std::uint32_t /*first*/,
                                                                      std::uint32_t /*last*/,
                                                                      std::uint32_t removeFlags) {
  if (Enter(Op::kPeekMessageA) || ui.messageQueue.empty())
    return std::nullopt;
  // A copy, since pop_front destroys the element.
  const platform::WindowMessage message = ui.messageQueue.front();
  // Without kPmRemove the message stays and the next peek returns it again, so a loop that drains
  // the queue must pass the flag.
  if ((removeFlags & win::kPmRemove) != 0)
    ui.messageQueue.pop_front();
  return message;
}

// No window procedure is run, so the result is 0 for any message.
std::intptr_t WindowsModel::MakeDispatchMessageA(const platform::WindowMessage& /*message*/) {
  Enter(Op::kDispatchMessageA);
  return 0;
}

// ---------------------------------------------------------------- locale and code page

std::uint32_t WindowsModel::MakeGetSystemDefaultLCID() {
  Enter(Op::kGetSystemDefaultLCID);
  return locale.systemLcid;
}

// The same code page the conversions and title cuts above use, so callers and model agree on where
// characters end.
CodePage WindowsModel::MakeGetAnsiCodePage() {
  Enter(Op::kGetAnsiCodePage);
  return locale.codePage;
}

}  // namespace model

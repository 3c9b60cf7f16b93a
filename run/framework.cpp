#include "run/framework.h"

#include <algorithm>

#include "platform/win_constants.h"
#include "text/mbcs_text.h"

namespace run {

namespace {

std::string TitleFromModulePath(const text::CodePage& cp, const std::string& path) {
  const std::size_t slash = text::mbcs::FindLastOf(cp, path, "\\/:");
  const std::string name = slash == text::mbcs::npos ? path : path.substr(slash + 1);
  const std::size_t dot = text::mbcs::FindLastOf(cp, name, ".");
  return dot == text::mbcs::npos ? name : name.substr(0, dot);
}

// Long enough for any path Windows hands out.
constexpr std::uint32_t kLongestModulePath = 32768;

// The whole path, however deep the folder: the caption is the program's own
// name even where the folder is too long for the ANSI path buffer.
platform::ErrorOr<std::string> WholeModuleFileName(platform::Platform& os) {
  for (std::uint32_t size = win::kMaxPath;; size *= 2) {
    platform::ErrorOr<std::string> path = os.GetModuleFileNameA(std::min(size, kLongestModulePath));
    if (path || path.error() != win::kErrorInsufficientBuffer || size >= kLongestModulePath)
      return path;
  }
}

constexpr int kIdOk = 1;

const char* IconName(std::uint32_t type) {
  switch (type & win::kMbIconMask) {
    case win::kMbIconError:
      return "error";
    case win::kMbIconWarning:
      return "warning";
    case win::kMbIconInformation:
      return "information";
    default:
      return "no";
  }
}

}  // namespace

bool Framework::AfxWinInit(platform::ModuleHandle instance, const std::string& /*commandLine*/,
                           int /*showCommand*/) {
  instance_ = instance;
  const platform::ErrorOr<std::string> modulePath = WholeModuleFileName(os_);
  appTitle_ = TitleFromModulePath(os_.GetAnsiCodePage(), modulePath.value_or(std::string()));
  return instance != platform::ModuleHandle{} && modulePath && !modulePath->empty();
}

std::string Framework::LoadResourceString(std::uint32_t id) {
  // The low ten bits are the primary language, so the regional part does not count: 0x0411 gives
  // 0x11, Japanese.
  const bool japanese = (os_.GetThreadUILanguage() & 0x3FF) == win::kPrimaryLangJapanese;
  const std::uint16_t language = japanese ? win::kLangJapanese : win::kLangEnglishUs;
  return os_.LoadStringA(instance_, id, language).value_or(std::string());
}

int Framework::AfxMessageBox(const std::string& text, std::uint32_t type) {
  if ((type & win::kMbIconMask) == 0 && (type & win::kMbTypeMask) == win::kMbOk) {
    type |= win::kMbIconWarning;
  }
  log_->Write(std::string("Message box with the ") + IconName(type) +
              " icon: " + text::Quoted(text) + (showBoxes_ ? "" : ", not shown"));
  if (!showBoxes_) {
    // A report on standard output holds the statement above already.
    if (!log_->echoes())
      os_.WriteStdout(text::OneLine(text) + "\r\n");
    return kIdOk;
  }
  return os_.MessageBoxA(platform::WindowHandle{}, text, appTitle_, type).value_or(0);
}

void Framework::RouteMessages(RunLog& log, bool showBoxes) {
  // Kept as a pointer: the log must outlive later message boxes.
  log_ = &log;
  showBoxes_ = showBoxes;
}

}  // namespace run

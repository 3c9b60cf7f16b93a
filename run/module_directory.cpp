#include "run/module_directory.h"

#include "platform/win_constants.h"
#include "text/log_text.h"
#include "text/mbcs_text.h"

namespace run {
namespace {

constexpr std::size_t kMaxDirectoryChars = 255;
constexpr std::string_view kSeparators = "\\/";

std::string DrivePart(std::string_view path) {
  return (path.size() >= 2 && path[1] == ':') ? std::string(path.substr(0, 2)) : std::string();
}

}  // namespace

bool GetModuleDirectory(platform::Platform& os, std::string& directory, RunLog& log) {
  // Read without best fit: a look-alike path names another folder, whose
  // settings and payload are not this package's.
  const platform::ErrorOr<std::string> path = os.GetModuleFileNameNoBestFit(win::kMaxPath);
  if (!path || path->empty()) {
    log.WriteCause("The program's own path is not available: " +
                   (path ? std::string("it is empty")
                    : path.error() == win::kErrorNoUnicodeTranslation
                        ? std::string("it ") + text::kNotInCodePage
                        : log.ErrorText(path.error())));
    return false;
  }

  const text::CodePage cp = os.GetAnsiCodePage();
  const std::string drive = DrivePart(*path);
  const std::string_view rest = std::string_view(*path).substr(drive.size());
  const std::size_t lastSeparator = text::mbcs::FindLastOf(cp, rest, kSeparators);
  std::string folder = lastSeparator == text::mbcs::npos
                           ? std::string()
                           : std::string(rest.substr(0, lastSeparator + 1));
  if (folder.size() > kMaxDirectoryChars) {
    log.WriteCause("The program's folder in " + text::Quoted(*path) + " is longer than " +
                   std::to_string(kMaxDirectoryChars) + " bytes: not used");
    return false;
  }
  if (!folder.empty() && !text::mbcs::EndsWithOneOf(cp, folder, kSeparators))
    folder += '\\';
  directory = drive + folder;
  log.Write("Program folder: " + text::Quoted(directory));
  return true;
}

}  // namespace run

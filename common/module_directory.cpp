/*
 * Cuts the running program's path down to its folder in bytes of the ANSI code page, without
 * splitting a double-byte character. The drive is set aside first, so the limit of 255 counts the
 * rest alone.
 */
#include "common/module_directory.h"

#include "common/mbcs_text.h"
#include "common/win_constants.h"

namespace common {
namespace {

constexpr std::size_t kMaxDirectoryChars = 255;
constexpr std::string_view kSeparators = "\\/";

// C:\App\x.exe gives C:, while a network path such as \\server\share gives nothing, so its server
// name stays in the folder part.
std::string DrivePart(std::string_view path) {
  return (path.size() >= 2 && path[1] == ':') ? std::string(path.substr(0, 2)) : std::string();
}

// Cutting inside a double-byte character would make the separator appended
// behind it that character's trail byte.
std::size_t CharBoundaryAtOrBefore(const CodePage& cp, std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + cp.CharLength(text, pos);
    // With a limit of 255 and a two-byte character at offsets 254 and 255, next is 256, so the cut
    // falls at 254.
    if (next > limit)
      break;
    pos = next;
  }
  return pos;
}

}  // namespace

bool GetModuleDirectory(Platform& os, std::string& directory, LongDirectory longDirectory) {
  const std::string path = os.GetModuleFileNameA(win::kMaxPath);
  if (path.empty())
    return false;

  const CodePage cp = os.GetAnsiCodePage();
  const std::string drive = DrivePart(path);
  const std::string_view rest = std::string_view(path).substr(drive.size());
  // In code pages such as Shift-JIS a trail byte can equal the backslash, so a plain byte search
  // could split a character here.
  const std::size_t lastSeparator = mbcs::FindLastOf(cp, rest, kSeparators);
  std::string folder =
      lastSeparator == mbcs::npos ? std::string() : std::string(rest.substr(0, lastSeparator + 1));

  if (folder.size() > kMaxDirectoryChars) {
    if (longDirectory == LongDirectory::kGiveEmpty) {
      directory.clear();
      return true;
    }
    folder.resize(CharBoundaryAtOrBefore(cp, folder, kMaxDirectoryChars));
  }
  if (!folder.empty() && !mbcs::EndsWithOneOf(cp, folder, kSeparators))
    folder += '\\';
  directory = drive + folder;
  return true;
}

}  // namespace common

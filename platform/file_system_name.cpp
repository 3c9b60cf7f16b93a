#include "platform/file_system_name.h"

#include <cstddef>
#include <vector>

namespace platform {
namespace {

bool IsSeparator(const text::CodePage& cp, std::string_view path, std::size_t pos) {
  return cp.CharLength(path, pos) == 1 && (path[pos] == '\\' || path[pos] == '/');
}

// What comes before the names: a drive ("C:"), a root ("\", "C:\"), the
// pair of a network path ("\\"), or nothing for a relative path.
std::size_t PrefixLength(const text::CodePage& cp, std::string_view path) {
  if (path.size() >= 2 && IsSeparator(cp, path, 0) && IsSeparator(cp, path, 1))
    return 2;
  std::size_t length = 0;
  if (path.size() >= 2 && path[1] == ':' && cp.CharLength(path, 0) == 1)
    length = 2;
  if (length < path.size() && IsSeparator(cp, path, length))
    ++length;
  return length;
}

// The names between separators; `endsWithSeparator` tells whether the last
// one is a folder's, written with its separator.
std::vector<std::string> NamesOf(const text::CodePage& cp, std::string_view path,
                                 bool& endsWithSeparator) {
  std::vector<std::string> names(1);
  endsWithSeparator = false;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = cp.CharLength(path, pos);
    endsWithSeparator = IsSeparator(cp, path, pos);
    if (!endsWithSeparator)
      names.back().append(path, pos, length);
    else if (!names.back().empty())
      names.emplace_back();
    pos += length;
  }
  if (names.back().empty())
    names.pop_back();
  return names;
}

// The trail bytes of double-byte characters are never dots or blanks, so
// the bytes at the end can be looked at alone.
void DropTrailing(std::string& name, std::string_view bytes, bool all) {
  while (!name.empty() && bytes.find(name.back()) != std::string_view::npos) {
    name.pop_back();
    if (!all)
      return;
  }
}

}  // namespace

std::string FileSystemPath(const text::CodePage& cp, std::string_view path) {
  const std::size_t prefixLength = PrefixLength(cp, path);
  std::string prefix(path.substr(0, prefixLength));
  for (char& c : prefix) {
    if (c == '/')
      c = '\\';
  }
  const bool rooted = !prefix.empty() && prefix.back() == '\\';
  bool endsWithSeparator = false;
  const std::vector<std::string> names = NamesOf(cp, path.substr(prefixLength), endsWithSeparator);

  std::vector<std::string> kept;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    const bool last = i + 1 == names.size() && !endsWithSeparator;
    if (name == ".")
      continue;
    if (name == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!rooted)
        kept.push_back(name);  // above where a relative path starts
      continue;
    }
    // A folder's name loses one dot at its end; the last name every dot
    // and blank.
    DropTrailing(name, last ? std::string_view(". ") : std::string_view("."), last);
    if (!name.empty())
      kept.push_back(name);
    else if (last)
      endsWithSeparator = true;  // only dots and blanks: the folder it is in
  }

  std::string result = prefix;
  for (std::size_t i = 0; i < kept.size(); ++i)
    result += (i == 0 ? "" : "\\") + kept[i];
  if (endsWithSeparator && !kept.empty())
    result += '\\';
  return result;
}

std::string PathKey(const text::CodePage& cp, std::string_view path) {
  std::string key = FileSystemPath(cp, path);
  if (key.size() > 1 && text::mbcs::EndsWithOneOf(cp, key, "\\") && key != "\\\\")
    key.pop_back();
  for (std::size_t pos = 0; pos < key.size(); pos += cp.CharLength(key, pos)) {
    if (cp.CharLength(key, pos) == 1)
      key[pos] = text::mbcs::FoldAscii(key[pos]);
  }
  return key;
}

}  // namespace platform

/*
 * Gives the checks a Windows-like view of a folder on whatever system they run. List reads one
 * folder and sorts it, and the other lookups build on it: Find matches a path part by part against
 * these listings, while FilesBelow and LinksBelow walk them recursively. Paths passed between the
 * methods are UTF-8, relative to the root and joined with '/', and PathOf turns them into native
 * paths. File system errors are taken through error codes, so an unreadable folder simply lists as
 * empty.
 */
#include "packcheck/package_folder.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#endif

#include <algorithm>
#include <system_error>

#include "packcheck/ini_file.h"
#include "platform/file_system_name.h"

namespace fs = std::filesystem;

namespace packcheck {
namespace {

// Changes only a to z, whatever the C locale, so the bytes of UTF-8 characters pass through
// untouched.
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string JoinRelative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The C++ library knows symbolic links; a junction on Windows only its
// reparse point tells.
bool IsLink(const fs::directory_entry& item) {
  std::error_code error;
  if (item.is_symlink(error))
    return true;
#ifdef _WIN32
  return platform::IsReparsePoint(item.path().wstring());
#else
  return false;
#endif
}

}  // namespace

bool ListingOrder(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Folding to upper case decides where '_' (0x5F) goes: "abc" comes before "a_b" because 'B' is
    // 0x42, while lower case would reverse them. The casts put bytes past ASCII after the letters
    // even where char is signed.
    return static_cast<unsigned char>(UpperAscii(x)) < static_cast<unsigned char>(UpperAscii(y));
  });
}

bool PackageFolder::Exists() const {
  std::error_code error;
  return fs::is_directory(root_, error);
}

std::string PackageFolder::Name() const {
  std::error_code error;
  // Made absolute first so that "." has a name too. Normalising can leave a trailing separator and
  // thus an empty filename, in which case the parent path holds the name.
  fs::path whole = fs::absolute(root_, error).lexically_normal();
  if (error)
    whole = root_.lexically_normal();
  if (whole.filename().empty())
    whole = whole.parent_path();
  return whole.filename().u8string();
}

fs::path PackageFolder::PathOf(const std::string& relative) const {
  // Appending an empty path to root_ would add a trailing separator, so the root is returned as it
  // is.
  return relative.empty() ? root_ : root_ / fs::u8path(relative);
}

bool PackageFolder::IsFolder(const std::string& relative) const {
  std::error_code error;
  return fs::is_directory(PathOf(relative), error);
}

std::vector<FolderEntry> PackageFolder::List(const std::string& relative) const {
  std::vector<FolderEntry> entries;
  std::error_code error;
  fs::directory_iterator it(PathOf(relative), error);
  if (error)
    return entries;
  for (const fs::directory_entry& item : it) {
    FolderEntry entry;
    entry.name = item.path().filename().u8string();
    entry.isLink = IsLink(item);
    // This and the status below follow links, so for a link they describe its target. When the
    // status cannot be read, the entry counts as writable.
    entry.isFolder = item.is_directory(error);
    const fs::perms perms = item.status(error).permissions();
    entry.readOnly = !error && (perms & fs::perms::owner_write) == fs::perms::none;
    entries.push_back(std::move(entry));
  }
  // directory_iterator promises no order, so the listing order has to be made here.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return ListingOrder(a.name, b.name);
  });
  return entries;
}

std::optional<std::string> PackageFolder::Find(const std::string& windowsRelative) const {
  // As Windows names it: "first.cmd " is first.cmd. The names are UTF-8,
  // whose bytes past ASCII are never separators, dots or blanks.
  const std::string named = platform::FileSystemPath(text::CodePage::SingleByte(), windowsRelative);
  std::string found;
  std::size_t begin = 0;
  // Each round takes one part and looks it up in the folder found so far: "src\tessaly.ini" lists
  // the root, then "SRC", and gives "SRC/Tessaly.ini" if that is the spelling on disk. After the
  // last part begin is one past the size, which ends the loop.
  while (begin <= named.size()) {
    std::size_t end = named.find('\\', begin);
    if (end == std::string::npos)
      end = named.size();
    const std::string part = named.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty())
      continue;
    if (part == "..")
      return std::nullopt;  // outside the package
    const std::vector<FolderEntry> entries = List(found);
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& entry) {
      return SameName(entry.name, part);
    });
    if (match == entries.end())
      return std::nullopt;
    found = JoinRelative(found, match->name);
  }
  // An empty path, or one of separators only, names no entry; the root itself is not returned.
  if (found.empty())
    return std::nullopt;
  return found;
}

std::vector<std::string> PackageFolder::FilesBelow(const std::string& relative) const {
  std::vector<std::string> files;
  for (const FolderEntry& entry : List(relative)) {
    const std::string path = JoinRelative(relative, entry.name);
    // Must come before the folder test, because a link to a folder has isFolder set as well.
    if (entry.isLink)
      continue;
    if (entry.isFolder) {
      const std::vector<std::string> inner = FilesBelow(path);
      files.insert(files.end(), inner.begin(), inner.end());
    } else {
      files.push_back(path);
    }
  }
  return files;
}

std::vector<std::string> PackageFolder::LinksBelow(const std::string& relative) const {
  std::vector<std::string> links;
  for (const FolderEntry& entry : List(relative)) {
    const std::string path = JoinRelative(relative, entry.name);
    if (entry.isLink) {
      links.push_back(path);
    } else if (entry.isFolder) {
      const std::vector<std::string> inner = LinksBelow(path);
      links.insert(links.end(), inner.begin(), inner.end());
    }
  }
  return links;
}

}  // namespace packcheck

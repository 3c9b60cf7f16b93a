// The package folder as the programs see it under Windows: names matched
// without regard to case, folders listed in the order FindFirstFileA gives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace packcheck {

struct FolderEntry {
  std::string name;  // UTF-8
  bool isFolder = false;
  bool readOnly = false;
  // A symbolic link or junction: never followed, so a link back into the
  // package cannot make the walk endless.
  bool isLink = false;
};

class PackageFolder {
 public:
  explicit PackageFolder(std::filesystem::path root) : root_(std::move(root)) {}

  bool Exists() const;

  // The folder's own name (UTF-8), as the package is copied by it.
  std::string Name() const;

  // The entries of a folder below the root ("" for the root, '/' between
  // parts), sorted as the file system lists them: by name, without regard
  // to case. Empty when the folder cannot be read.
  std::vector<FolderEntry> List(const std::string& relative) const;

  // The relative path as it is spelled on disk ('/' between parts) of a
  // path written Windows-style ('\' or '/'), matched part by part without
  // regard to case; nothing when some part is missing.
  std::optional<std::string> Find(const std::string& windowsRelative) const;

  bool IsFolder(const std::string& relative) const;

  // Every file below a folder, depth first in listing order, relative to the
  // root; links are not followed.
  std::vector<std::string> FilesBelow(const std::string& relative) const;

  // Every link below a folder (files and folders that are links), relative
  // to the root.
  std::vector<std::string> LinksBelow(const std::string& relative) const;

  std::filesystem::path PathOf(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

// Upper-case ASCII comparison, the order of the folder listing.
bool ListingOrder(const std::string& a, const std::string& b);

}  // namespace packcheck

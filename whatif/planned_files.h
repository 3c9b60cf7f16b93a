// The files and folders of a what-if run as its plan leaves them: the
// machine as read, with the folders and files the plan makes, moves or
// deletes laid over it. Paths are compared as the file system compares
// them (PathKey).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace whatif {

struct PathState {
  enum class Kind {
    kMissing,  // a read says it is not there
    kFile,
    kFolder,
    kUnknown,  // a read failed for another reason: nothing to refuse on
  };
  Kind kind = Kind::kUnknown;
  // The Windows error a read of a missing path gives (2, or 3 where a
  // folder on the way is missing).
  std::uint32_t missingError = 0;
  platform::FileAttributeData data;

  bool exists() const { return kind == Kind::kFile || kind == Kind::kFolder; }
  bool isFolder() const { return kind == Kind::kFolder; }
  bool isMissing() const { return kind == Kind::kMissing; }
};

class PlannedFiles {
 public:
  explicit PlannedFiles(platform::Platform& real) : real_(real), cp_(real.GetAnsiCodePage()) {}

  // What the plan has made of the path, or nothing where the machine's own
  // answer stands. Below a folder the plan makes, only what the plan puts
  // there is there.
  std::optional<PathState> Planned(const std::string& path) const;
  // The path as a later step would find it: the plan's, else the machine's.
  PathState Look(const std::string& path);
  // The folder the path is in, as a later step would find it; unknown for a
  // name without a folder.
  PathState LookAtFolderOf(const std::string& path);
  // As Planned, for the folder the path is in.
  std::optional<PathState> PlannedFolderOf(const std::string& path) const;

  void MakeFolder(const std::string& path);
  void MakeFile(const std::string& path, const platform::FileAttributeData& data);
  void Remove(const std::string& path);
  // The attributes a file or folder that is there takes on.
  void SetAttributes(const std::string& path, std::uint32_t attributes);
  // The attributes a read of the machine gave, as the plan has set them.
  std::uint32_t AttributesAsPlanned(const std::string& path, std::uint32_t read) const;

  // The path as the file system tells paths apart (PathKey).
  std::string Key(const std::string& path) const;

 private:
  std::string ParentKey(const std::string& key) const;
  // The folder the path is in, as a path of its own; empty for a name
  // without a folder.
  std::string FolderOf(const std::string& path) const;

  platform::Platform& real_;
  text::CodePage cp_;
  std::map<std::string, PathState> entries_;
  std::map<std::string, std::uint32_t> attributes_;
};

}  // namespace whatif

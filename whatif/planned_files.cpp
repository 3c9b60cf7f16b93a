#include "whatif/planned_files.h"

#include "platform/file_system_name.h"
#include "platform/win_constants.h"

namespace whatif {
namespace {

PathState Missing(std::uint32_t error) {
  PathState state;
  state.kind = PathState::Kind::kMissing;
  state.missingError = error;
  return state;
}

}  // namespace

std::string PlannedFiles::Key(const std::string& path) const {
  return platform::PathKey(cp_, path);
}

std::string PlannedFiles::ParentKey(const std::string& key) const {
  const std::size_t slash = text::mbcs::FindLastOf(cp_, key, "\\");
  return slash == text::mbcs::npos ? std::string() : key.substr(0, slash);
}

std::optional<PathState> PlannedFiles::Planned(const std::string& path) const {
  const std::string key = Key(path);
  if (const auto entry = entries_.find(key); entry != entries_.end())
    return entry->second;
  // The nearest folder on the way that the plan knows decides.
  bool directParent = true;
  // Each step shortens the key, and an empty parent ends the walk. If the plan made the folder
  // a\b, then a\b\x gives file not found, but a\b\x\y gives path not found, since x is missing on
  // the way. Below a planned file or a removed folder it is path not found at once.
  for (std::string up = ParentKey(key); !up.empty(); up = ParentKey(up), directParent = false) {
    const auto entry = entries_.find(up);
    if (entry == entries_.end())
      continue;
    const bool inPlannedFolder = directParent && entry->second.isFolder();
    return Missing(inPlannedFolder ? win::kErrorFileNotFound : win::kErrorPathNotFound);
  }
  return std::nullopt;
}

PathState PlannedFiles::Look(const std::string& path) {
  if (std::optional<PathState> planned = Planned(path))
    return *planned;
  const platform::ErrorOr<platform::FileAttributeData> read = real_.GetFileAttributesExA(path);
  if (!read) {
    if (read.error() == win::kErrorFileNotFound || read.error() == win::kErrorPathNotFound)
      return Missing(read.error());
    return PathState{};
  }
  PathState state;
  state.kind = (read->attributes & win::kFileAttributeDirectory) != 0 ? PathState::Kind::kFolder
                                                                      : PathState::Kind::kFile;
  state.data = *read;
  state.data.attributes = AttributesAsPlanned(path, read->attributes);
  return state;
}

std::string PlannedFiles::FolderOf(const std::string& path) const {
  std::string trimmed = platform::FileSystemPath(cp_, path);
  while (trimmed.size() > 1 && text::mbcs::EndsWithOneOf(cp_, trimmed, "\\"))
    trimmed.pop_back();
  const std::size_t slash = text::mbcs::FindLastOf(cp_, trimmed, "\\");
  if (slash == text::mbcs::npos)
    return std::string();
  std::string folder = trimmed.substr(0, slash);
  // "C:" alone is the drive's current folder; its root is "C:\".
  if (folder.empty() || folder.back() == ':')
    folder += '\\';
  return folder;
}

PathState PlannedFiles::LookAtFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder.empty())
    return PathState{};  // the current folder, which is there
  return Look(folder);
}

std::optional<PathState> PlannedFiles::PlannedFolderOf(const std::string& path) const {
  const std::string folder = FolderOf(path);
  if (folder.empty())
    return std::nullopt;
  return Planned(folder);
}

void PlannedFiles::MakeFolder(const std::string& path) {
  attributes_.erase(Key(path));
  PathState state;
  state.kind = PathState::Kind::kFolder;
  state.data.attributes = win::kFileAttributeDirectory;
  entries_[Key(path)] = state;
}

void PlannedFiles::MakeFile(const std::string& path, const platform::FileAttributeData& data) {
  attributes_.erase(Key(path));
  PathState state;
  state.kind = PathState::Kind::kFile;
  state.data = data;
  state.data.attributes &= ~win::kFileAttributeDirectory;
  entries_[Key(path)] = state;
}

void PlannedFiles::Remove(const std::string& path) {
  // What the plan put below a removed folder goes with it.
  const std::string key = Key(path);
  // The backslash keeps siblings out: removing a\b must not take a\bc. Keys with this beginning
  // stand together in the ordered map, so each loop can stop at the first that differs.
  const std::string below = key + "\\";
  for (auto it = entries_.lower_bound(below);
       it != entries_.end() && it->first.compare(0, below.size(), below) == 0;)
    it = entries_.erase(it);
  for (auto it = attributes_.lower_bound(below);
       it != attributes_.end() && it->first.compare(0, below.size(), below) == 0;)
    it = attributes_.erase(it);
  attributes_.erase(key);
  // The entry is marked missing rather than erased, or Look would find what the machine still has
  // there.
  entries_[key] = Missing(win::kErrorFileNotFound);
}

void PlannedFiles::SetAttributes(const std::string& path, std::uint32_t attributes) {
  const std::string key = Key(path);
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) {
    attributes_[key] = attributes;
    return;
  }
  const std::uint32_t folder = entry->second.data.attributes & win::kFileAttributeDirectory;
  // The folder bit stays as the entry has it, in step with its kind: a folder (0x10) set to
  // read-only (0x01) becomes 0x11.
  entry->second.data.attributes = (attributes & ~win::kFileAttributeDirectory) | folder;
}

std::uint32_t PlannedFiles::AttributesAsPlanned(const std::string& path, std::uint32_t read) const {
  const auto found = attributes_.find(Key(path));
  if (found == attributes_.end())
    return read;
  // Whether it is a folder is no attribute to set.
  return (read & win::kFileAttributeDirectory) | (found->second & ~win::kFileAttributeDirectory);
}

}  // namespace whatif

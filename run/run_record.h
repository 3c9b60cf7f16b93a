// What a run did to the machine, seen at the seam: a platform between the
// logic and the machine that passes every call on and notes the files the
// run created, replaced, moved or looked at and left, the host's uninstall
// values it read, and the keys and values it wrote. The report of a run is
// made from it; the logic knows nothing of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/proxy_platform.h"

namespace run {

struct RecordedValue {
  std::string key;  // below HKEY_LOCAL_MACHINE
  std::string name;
  std::uint32_t type = 0;
  std::string bytes;
};

class RunRecorder final : public platform::ProxyPlatform {
 public:
  explicit RunRecorder(platform::Platform& inner) : platform::ProxyPlatform(inner) {}

  // A file as the run left it.
  struct FileEntry {
    std::string path;
    std::string action;  // "created", "replaced", "moved" or "left"
  };
  // Every file the run changed or looked at by its name that is a file at
  // the end, in the order the run came to it; none below `skippedFolder`
  // (the package's own folder, which the run only reads).
  std::vector<FileEntry> FilesLeft(const std::string& skippedFolder);

  // The uninstall entry the run opened: its product code and the values it
  // read there, as text.
  const std::string& productCode() const { return productCode_; }
  const std::map<std::string, std::string>& hostValues() const { return hostValues_; }
  const std::vector<std::string>& keysCreated() const { return keysCreated_; }
  const std::vector<RecordedValue>& valuesWritten() const { return valuesWritten_; }

  platform::ErrorOr<platform::UniqueRegKey> RegOpenKeyExA(platform::RegRoot root,
                                                          const std::string& subKey,
                                                          std::uint32_t options,
                                                          std::uint32_t samDesired) override;
  platform::ErrorOr<platform::UniqueRegKey> RegCreateKeyExA(platform::RegRoot root,
                                                            const std::string& subKey,
                                                            std::uint32_t options,
                                                            std::uint32_t samDesired) override;
  platform::ErrorOr<platform::RegValueInfo> RegQueryValueExA(platform::RegKeyHandle key,
                                                             const std::string& valueName,
                                                             bool wantType, unsigned char* data,
                                                             std::uint32_t dataSize) override;
  platform::ErrorOr<platform::RegValueInfo> RegQueryValueExNoBestFit(
      platform::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
      std::uint32_t dataSize) override;
  platform::Status RegSetValueExA(platform::RegKeyHandle key, const std::string& valueName,
                                  std::uint32_t type, const std::string& bytes) override;

  platform::Status CopyFileA(const std::string& source, const std::string& destination,
                             bool failIfExists) override;
  platform::ErrorOr<platform::UniqueKernelHandle> CreateFileA(
      const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
      std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  platform::Status WriteFile(platform::KernelHandle file, const std::string& bytes) override;
  platform::Status MoveFileExA(const std::string& existing, const std::string& newName,
                               std::uint32_t flags) override;
  bool PathFileExistsA(const std::string& path) override;
  platform::ErrorOr<std::uint32_t> GetFileAttributesA(const std::string& path) override;
  platform::ErrorOr<platform::FileAttributeData> GetFileAttributesExA(
      const std::string& path) override;
  platform::ErrorOr<platform::FindFirstResult> FindFirstFileA(const std::string& pattern) override;
  platform::ErrorOr<platform::FindFirstResult> FindFirstFileNoBestFit(
      const std::string& pattern) override;

 private:
  struct Noted {
    std::string path;
    bool existedBefore = false;
    bool changed = false;
    bool movedHere = false;
  };
  // Notes the path the first time the run comes to it, with whether it was
  // there before; gives its place in noted_.
  std::size_t Note(const std::string& path);
  void NoteHostValue(platform::RegKeyHandle key, const std::string& valueName,
                     const unsigned char* data,
                     const platform::ErrorOr<platform::RegValueInfo>& read);
  void NoteKey(platform::RegKeyHandle key, const std::string& subKey);

  std::vector<Noted> noted_;
  std::map<std::string, std::size_t> notedIndex_;  // by the path folded
  std::map<std::uintptr_t, std::string> openFiles_;
  std::map<std::uintptr_t, std::string> openKeys_;
  std::optional<std::uintptr_t> uninstallKey_;
  std::string productCode_;
  std::map<std::string, std::string> hostValues_;
  std::vector<std::string> keysCreated_;
  std::vector<RecordedValue> valuesWritten_;
};

}  // namespace run

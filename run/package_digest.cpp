#include "run/package_digest.h"

#include <algorithm>
#include <utility>

#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "run/sha256.h"

namespace run {
namespace {

constexpr std::uint32_t kReadChunk = 64 * 1024;

struct PackageFile {
  std::string name;  // below the package folder, in UTF-8
  std::string path;  // as the program opens it
};

std::string Utf8Name(platform::Platform& os, const std::string& ansi) {
  platform::ErrorOr<std::string> utf8 = os.AnsiToUtf8(ansi);
  return utf8 ? *utf8 : ansi;
}

// The files of `folder` + `relative` that match the pattern; with `below`,
// those of every sub-folder too.
platform::Status ListFiles(platform::Platform& os, const std::string& folder,
                           const std::string& relative, const std::string& pattern, bool below,
                           std::vector<PackageFile>& files) {
  platform::ErrorOr<platform::FindFirstResult> first =
      os.FindFirstFileNoBestFit(folder + relative + pattern);
  if (!first) {
    const std::uint32_t error = first.error();
    if (error == win::kErrorFileNotFound || error == win::kErrorPathNotFound)
      return platform::Success();
    return platform::WinError{error};
  }
  platform::ErrorOr<platform::FindData> entry = std::move(first->data);
  for (; entry; entry = os.FindNextFileNoBestFit(first->search.get())) {
    if (platform::IsDotEntry(entry->fileName))
      continue;
    // A name the code page cannot hold is nobody's; the run fails on it too.
    if (!entry->nameHeldExactly)
      return platform::WinError{win::kErrorNoUnicodeTranslation};
    const std::string name = relative + entry->fileName;
    if ((entry->attributes & win::kFileAttributeDirectory) == 0) {
      files.push_back({Utf8Name(os, name), folder + name});
    } else if (below) {
      const platform::Status inner = ListFiles(os, folder, name + "\\", pattern, below, files);
      if (!inner)
        return inner;
    }
  }
  if (entry.error() != win::kErrorNoMoreFiles)
    return platform::WinError{entry.error()};
  return platform::Success();
}

}  // namespace

PackageContents AddOnContents() {
  return {{"Ambrel.ini"}, {"*.sys"}, {}};
}

PackageContents LanguagePackContents() {
  return {{"Tessaly.ini"}, {}, {"SRC"}};
}

platform::ErrorOr<std::string> FileSha256(platform::Platform& os, const std::string& path) {
  platform::ErrorOr<platform::UniqueKernelHandle> file =
      os.CreateFileA(path, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite,
                     win::kOpenExisting, win::kFileAttributeNormal);
  if (!file)
    return platform::WinError{file.error()};
  Sha256 hash;
  std::vector<unsigned char> buffer(kReadChunk);
  for (;;) {
    const platform::ErrorOr<std::uint32_t> read =
        os.ReadFile(file->get(), buffer.data(), kReadChunk);
    if (!read)
      return platform::WinError{read.error()};
    if (*read == 0)
      break;
    hash.Update(buffer.data(), *read);
  }
  return hash.FinishHex();
}

platform::ErrorOr<std::string> PackageDigest(platform::Platform& os, const std::string& folder,
                                             const PackageContents& contents) {
  std::vector<PackageFile> files;
  for (const std::string& name : contents.files) {
    const platform::ErrorOr<platform::FileAttributeData> data =
        os.GetFileAttributesExA(folder + name);
    if (data && (data->attributes & win::kFileAttributeDirectory) == 0)
      files.push_back({name, folder + name});
  }
  for (const std::string& pattern : contents.patterns) {
    const platform::Status listed = ListFiles(os, folder, "", pattern, false, files);
    if (!listed)
      return platform::WinError{listed.error()};
  }
  for (const std::string& tree : contents.trees) {
    const platform::Status listed = ListFiles(os, folder, tree + "\\", "*", true, files);
    if (!listed)
      return platform::WinError{listed.error()};
  }
  std::sort(files.begin(), files.end(),
            [](const PackageFile& a, const PackageFile& b) { return a.name < b.name; });
  Sha256 digest;
  for (const PackageFile& file : files) {
    const platform::ErrorOr<std::string> content = FileSha256(os, file.path);
    if (!content)
      return platform::WinError{content.error()};
    digest.Update(file.name + std::string(1, '\0') + *content + "\n");
  }
  return digest.FinishHex();
}

}  // namespace run

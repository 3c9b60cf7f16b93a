// GetModuleDirectory on any module path: it succeeds exactly when the path
// fits the MAX_PATH buffer and its folder part is at most 255 bytes, and then
// gives the drive and the folder part of the path up to and including its
// last separator character, a prefix of the path that ends on a character
// boundary, so that the file name that remains holds no separator. On
// failure the directory is left as it was.
//
// Input: a code-page byte, then the module path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/code_pages.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/text_reference.h"
#include "run/module_directory.h"
#include "tests/unit/fake_platform.h"

namespace {

namespace ref = fuzz::reference;

constexpr std::size_t kMaxPath = 260;
constexpr std::size_t kMaxFolderBytes = 255;
constexpr char kUntouched[] = "untouched";

struct Expected {
  bool ok = false;
  std::string directory;
};

Expected Reference(const text::CodePage& cp, const std::string& path) {
  if (path.empty() || path.size() >= kMaxPath)
    return {};
  const std::size_t driveLength = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  const std::string rest = path.substr(driveLength);
  const std::size_t last = ref::FindLastOf(cp, rest, "\\/");
  const std::string folder = last == text::mbcs::npos ? std::string() : rest.substr(0, last + 1);
  if (folder.size() > kMaxFolderBytes)
    return {};
  return {true, path.substr(0, driveLength) + folder};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const text::CodePage cp = fuzz::PickCodePage(input.Byte());
  const std::string path = input.Rest();

  fake::FakePlatform os;
  os.locale.codePage = cp;
  os.startup.moduleFileName = path;
  std::string directory = kUntouched;
  const bool ok = run::GetModuleDirectory(os, directory);

  const Expected expected = Reference(cp, path);
  FUZZ_CHECK(ok == expected.ok);
  FUZZ_CHECK(directory == (ok ? expected.directory : std::string(kUntouched)));
  if (ok) {
    FUZZ_CHECK(path.compare(0, directory.size(), directory) == 0);
    FUZZ_CHECK(ref::IsBoundary(ref::Boundaries(cp, path), directory.size()));
    FUZZ_CHECK(ref::FindLastOf(cp, path.substr(directory.size()), "\\/") == text::mbcs::npos);
  }
  FUZZ_CHECK(os.AllHandlesClosed());
  return 0;
}

// The digest that names one build of a package: its settings file and the
// files it installs, by their names and contents. Another build (a changed
// driver, pack file or settings line) gives another digest; the same
// package copied elsewhere, with new file times, the same one.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace run {

// What of the package folder the digest covers.
struct PackageContents {
  std::vector<std::string> files;     // names in the folder, as "Ambrel.ini"
  std::vector<std::string> patterns;  // files of the folder that match, as "*.sys"
  std::vector<std::string> trees;     // sub-folders, every file below them, as "SRC"
};

// Ambrel: Ambrel.ini and the .sys files beside it. Corvenna: Tessaly.ini
// and every file below SRC.
PackageContents AddOnContents();
PackageContents LanguagePackContents();

// SHA-256 over one line per file, in the order of their names' UTF-8 bytes:
// the name below the package folder (UTF-8, backslashes), a NUL, the
// file's own SHA-256 in hexadecimal. A file that is missing is left out; one
// that cannot be read, a name the code page cannot hold (1113), or a
// listing that breaks off fails the digest.
// `folder` ends with a backslash.
platform::ErrorOr<std::string> PackageDigest(platform::Platform& os, const std::string& folder,
                                             const PackageContents& contents);

// The SHA-256 of the file's bytes in hexadecimal, read through one handle
// that shares reads and writes, as a host that holds the file allows.
platform::ErrorOr<std::string> FileSha256(platform::Platform& os, const std::string& path);

}  // namespace run

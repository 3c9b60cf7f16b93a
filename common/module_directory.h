// The folder that holds the running program, where its settings and payload lie.
#pragma once

#include <string>

#include "common/platform.h"

namespace common {

// What to do with a directory part longer than 255 characters, which the
// path splitting of the two programs treats differently.
enum class LongDirectory {
  kGiveEmpty,  // all parts empty: the module directory is the empty text
  kTruncate,   // keep the first 255 characters
};

// Sets `directory` to the program's folder, ending with its separator.
// False, with `directory` untouched, when the module path cannot be read.
bool GetModuleDirectory(Platform& os, std::string& directory, LongDirectory longDirectory);

}  // namespace common

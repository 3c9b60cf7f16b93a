// Finding the program's own console window, so that it can be hidden.
#pragma once

#include "platform/platform.h"

namespace run {

// Gives the console a unique temporary title, looks for the top-level window
// that carries it, and puts the old title back. No handle when none was found,
// and none for a console that other processes share.
platform::WindowHandle FindOwnConsoleWindow(platform::Platform& os);

}  // namespace run

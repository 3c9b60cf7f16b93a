// Ambrel: installs an add-on into an installed Tarnwick.
#include <string>
#include <vector>

#include "ambrel/setup_driver.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  // Elevated and started from a download folder: no DLL may come from there.
  common::RestrictDllSearchToSystem32();
  common::Win32Platform os;
  return ambrel::RunSetup(os, std::vector<std::string>(argv, argv + argc));
}

// Ambrel: installs an add-on into an installed Tarnwick.
#include "ambrel/setup_driver.h"
#include "platform/win32/win32_platform.h"
#include "run/program_arguments.h"

int main() {
  // Elevated and started from a download folder: no DLL may come from there.
  platform::RestrictDllSearchToSystem32();
  platform::Win32Platform os;
  return ambrel::RunSetup(os, run::ProgramArguments(os));
}

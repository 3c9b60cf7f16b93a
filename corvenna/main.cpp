// Corvenna: installs a language pack into an installed Tarnwick.
#include "corvenna/installer_driver.h"
#include "platform/win32/win32_platform.h"
#include "run/program_arguments.h"

int main() {
  platform::RestrictDllSearchToSystem32();
  platform::Win32Platform os;
  return corvenna::RunInstaller(os, run::ProgramArguments(os));
}

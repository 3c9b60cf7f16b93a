// Corvenna: installs a language pack into an installed Tarnwick.
#include <string>
#include <vector>

#include "corvenna/installer_driver.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  common::RestrictDllSearchToSystem32();
  common::Win32Platform os;
  return corvenna::RunInstaller(os, std::vector<std::string>(argv, argv + argc));
}

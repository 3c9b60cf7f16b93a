// Corvenna: installs a language pack into an installed Tarnwick.
#include <string>
#include <vector>

#include "common/win32_platform.h"
#include "corvenna/installer_driver.h"

int main(int argc, char** argv) {
  common::RestrictDllSearchToSystem32();
  common::Win32Platform os;
  return corvenna::RunInstaller(os, std::vector<std::string>(argv, argv + argc));
}

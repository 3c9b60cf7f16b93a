// The contract suite's entry point in the cross build. A copy of the program
// named "exit-N.exe" is the stand-in that the process tests start: it ends
// at once with N.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// N for a program file named exit-N.exe, or -1.
long StandInExitCode(const std::string& program) {
  const std::size_t slash = program.find_last_of("\\/");
  const std::string name = program.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string prefix = "exit-";
  const std::string suffix = ".exe";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return -1;
  }
  return std::strtol(name.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) {
    const long code = StandInExitCode(argv[0]);
    if (code >= 0)
      return static_cast<int>(code);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

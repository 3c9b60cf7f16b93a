// Every call of the list is held where the native build cannot see it: its
// Win32 definition (platform/win32/ is built only by the win32 preset) and
// its case in the contract suite, which holds the model to Wine. Both are
// read from the source text, by the names the list itself gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_calls.h"

namespace platform {
namespace {

// The calls the contract suite cannot show, each with why not.
constexpr struct {
  std::string_view name;
  std::string_view reason;
} kWithoutContractCase[] = {
    {"MessageBoxA",
     "a box waits until someone presses its button: the end-to-end suites read and press it "
     "(boxwatch)"},
};

const std::filesystem::path kSourceDir = TARNWICK_SOURCE_DIR;

// The file's text without its // comments, so that a call only named in a
// comment does not count.
std::string CodeOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::string code;
  std::string line;
  while (std::getline(in, line))
    code += line.substr(0, line.find("//")) + "\n";
  return code;
}

std::string ContractSuiteCode() {
  std::string code;
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "tests/contract")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 18 && name.compare(name.size() - 18, 18, "_contract_test.cpp") == 0)
      code += CodeOf(entry.path());
  }
  code += CodeOf(kSourceDir / "tests/contract/contract_fixture.h");
  return code;
}

bool CallsIt(const std::string& code, std::string_view name) {
  const std::string call = std::string(name) + "(";
  return code.find("." + call) != std::string::npos || code.find("->" + call) != std::string::npos;
}

const std::string_view* ReasonWithout(std::string_view name) {
  for (const auto& entry : kWithoutContractCase) {
    if (entry.name == name)
      return &entry.reason;
  }
  return nullptr;
}

TEST(PlatformCalls, EachHasItsWin32Definition) {
  const std::string code = CodeOf(kSourceDir / "platform/win32/win32_platform.cpp");
  for (const CallInfo& call : kPlatformCalls) {
    EXPECT_NE(code.find("Win32Platform::" + std::string(call.name) + "("), std::string::npos)
        << call.name << " has no definition in platform/win32/win32_platform.cpp";
  }
}

TEST(PlatformCalls, EachHasAContractCaseOrItsReasonWhyNot) {
  const std::string code = ContractSuiteCode();
  for (const CallInfo& call : kPlatformCalls) {
    const bool hasCase = CallsIt(code, call.name);
    const std::string_view* reason = ReasonWithout(call.name);
    if (reason == nullptr) {
      EXPECT_TRUE(hasCase) << call.name
                           << " has no case in tests/contract/ and no reason in "
                              "kWithoutContractCase";
    } else {
      EXPECT_FALSE(hasCase) << call.name << " has a contract case now: take it off the list";
      EXPECT_FALSE(reason->empty()) << call.name;
    }
  }
  for (const auto& entry : kWithoutContractCase)
    EXPECT_NE(FindCall(entry.name), nullptr) << entry.name << " is no call of the platform";
}

}  // namespace
}  // namespace platform

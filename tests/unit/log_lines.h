// Reading back a run log that a test run wrote into the fake file system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace fake {

// The statements of the log file, without the BOM and the time and process
// id before each; empty when there is no such file.
inline std::vector<std::string> LogStatements(FakePlatform& os, const std::string& path) {
  std::vector<std::string> statements;
  const FileEntry* file = os.FindEntry(path);
  if (file == nullptr)
    return statements;
  std::string text = file->content;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    text.erase(0, 3);
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find("\r\n", begin);
    const std::string line = text.substr(begin, end - begin);
    // "hh:mm:ss.mmm  [pid] " comes first.
    const std::size_t text = line.find("] ");
    statements.push_back(text == std::string::npos ? line : line.substr(text + 2));
    if (end == std::string::npos)
      break;
    begin = end + 2;
  }
  return statements;
}

// Each fragment is part of a statement, in this order.
inline testing::AssertionResult HasInOrder(const std::vector<std::string>& statements,
                                           const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const std::string& fragment : fragments) {
    while (at < statements.size() && statements[at].find(fragment) == std::string::npos)
      ++at;
    if (at == statements.size()) {
      testing::AssertionResult failure = testing::AssertionFailure();
      failure << "not found in order: [" << fragment << "] in\n";
      for (const std::string& s : statements)
        failure << "  " << s << "\n";
      return failure;
    }
    ++at;
  }
  return testing::AssertionSuccess();
}

}  // namespace fake

// Standard output as the result line finds it: a text written there without
// its line end would otherwise have the result line run on behind it.
#pragma once

#include <string>

#include "platform/proxy_platform.h"

namespace run {

class StdoutLines : public platform::ProxyPlatform {
 public:
  explicit StdoutLines(platform::Platform& inner) : platform::ProxyPlatform(inner) {}

  void WriteStdout(const std::string& bytes) override {
    if (!bytes.empty())
      lineOpen_ = bytes.back() != '\n';
    platform::ProxyPlatform::WriteStdout(bytes);
  }

  // Ends the last text's line, where it has none, so that the next text
  // starts a line of its own.
  void EndOpenLine() {
    if (lineOpen_)
      WriteStdout("\r\n");
  }

 private:
  bool lineOpen_ = false;
};

}  // namespace run

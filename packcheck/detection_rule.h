// packcheck --detection: the receipt key a package's successful run with
// /receipt writes, and the rules that find it, for a deployment tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "packcheck/host_description.h"

namespace packcheck {

struct DetectionRule {
  std::string program;  // "Ambrel" or "Corvenna"
  std::string digest;
  std::string text;  // what --detection prints
};

// The package's digest as the program computes it, on the described host
// (its locale decides how names are read; where the host's code page
// cannot hold a name, a Japanese one is tried). Nothing, with `error`, for
// a folder that is no package or whose files cannot be read.
std::optional<DetectionRule> DetectionFor(const std::filesystem::path& folder,
                                          const std::optional<HostDescription>& host,
                                          std::string& error);

}  // namespace packcheck

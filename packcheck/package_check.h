// One package folder checked: which settings file it has, the findings of
// its rules, and the outcome on a described host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/host_prediction.h"

namespace packcheck {

struct CheckOptions {
  std::optional<HostDescription> host;
  // The program's arguments (--args), its switches among them.
  std::optional<std::vector<std::string>> args;
};

struct CheckReport {
  std::vector<Finding> findings;  // in file and line order
  std::vector<Prediction> predictions;
  std::uint32_t codePage = 1252;  // of the settings file's ANSI texts
};

CheckReport CheckPackage(const std::filesystem::path& folder, const CheckOptions& options);

}  // namespace packcheck

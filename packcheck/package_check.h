// One package folder checked: which settings file it has, the findings of
// its rules, and the outcome on a described host.
#pragma once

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
  std::optional<std::vector<std::string>> args;  // Corvenna's arguments
};

struct CheckReport {
  std::vector<Finding> findings;  // in file and line order
  std::vector<Prediction> predictions;
};

CheckReport CheckPackage(const std::filesystem::path& folder, const CheckOptions& options);

}  // namespace packcheck

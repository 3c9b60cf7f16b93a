// What the programs do on a described host: their own checks run against
// the described host, a machine of the model of Windows.
#pragma once

#include <string>
#include <vector>

#include "packcheck/host_description.h"
#include "packcheck/package_folder.h"

namespace packcheck {

struct Prediction {
  std::string program;  // "Ambrel" or "Corvenna"
  int exitCode = 0;
  std::vector<std::string> messages;  // the boxes in order, UTF-8
  std::string assumption;             // what the outcome takes for granted, or ""
};

// `args` without the program name, as --args gives them: the switches among
// them are the program's own to take out.
Prediction PredictAmbrel(const PackageFolder& folder, const HostDescription& host,
                         const std::vector<std::string>& args);

Prediction PredictCorvenna(const PackageFolder& folder, const HostDescription& host,
                           const std::vector<std::string>& args);

}  // namespace packcheck

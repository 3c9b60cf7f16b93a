#include "tests/unit/machine_changes.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/platform_calls.h"
#include "platform/win_constants.h"

namespace fake {
namespace {

// How many of a call's records in the model say it changed something.
using ArgumentCheck = std::function<std::size_t(const FakePlatform&)>;

const std::map<std::string, ArgumentCheck>& ArgumentChecks() {
  static const std::map<std::string, ArgumentCheck> checks = {
      {"CreateFileA",
       [](const FakePlatform& os) {
         return static_cast<std::size_t>(
             std::count_if(os.files.createFileCalls.begin(), os.files.createFileCalls.end(),
                           [](const CreateFileCall& call) {
                             // Writes through the handle are WriteFile's: the open alone
                             // changes the file when it makes, truncates or deletes it.
                             return call.disposition != win::kOpenExisting ||
                                    (call.flags & win::kFileFlagDeleteOnClose) != 0;
                           }));
       }},
      {"ShowWindow",
       [](const FakePlatform& os) {
         return static_cast<std::size_t>(std::count_if(
             os.console.showWindowCalls.begin(), os.console.showWindowCalls.end(),
             [](const ShowWindowCall& call) { return call.window != platform::WindowHandle{}; }));
       }},
      {"SHGetSpecialFolderPathA",
       [](const FakePlatform& os) {
         return static_cast<std::size_t>(
             std::count_if(os.files.specialFolderCalls.begin(), os.files.specialFolderCalls.end(),
                           [](const SpecialFolderCall& call) { return call.create; }));
       }},
  };
  return checks;
}

}  // namespace

std::vector<std::string> ChangingCallsMade(const FakePlatform& os) {
  std::vector<std::string> made;
  for (const std::string& operation : os.journal) {
    const platform::CallInfo* call = platform::FindCall(operation);
    if (call != nullptr && (call->effect == platform::CallEffect::kChanges ||
                            call->effect == platform::CallEffect::kShows))
      made.push_back(operation);
  }
  for (const auto& [operation, check] : ArgumentChecks()) {
    for (std::size_t n = check(os); n > 0; --n)
      made.push_back(operation);
  }
  return made;
}

std::vector<std::string> CallsWithoutArgumentCheck() {
  std::vector<std::string> missing;
  for (const platform::CallInfo& call : platform::kPlatformCalls) {
    if (call.effect == platform::CallEffect::kChangesWhenAsked &&
        ArgumentChecks().count(call.name) == 0)
      missing.emplace_back(call.name);
  }
  return missing;
}

}  // namespace fake

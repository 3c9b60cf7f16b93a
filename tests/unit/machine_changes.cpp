/*
 * Filters the fake platform's call log down to the calls that changed the machine or showed
 * something. Each logged operation is looked up in platform::kPlatformCalls, whose effect decides;
 * where the effect depends on the arguments, a check from ArgumentChecks reads the ones that were
 * logged. CallsWithoutArgumentCheck compares the two tables and names the operations that still
 * need a check.
 */
#include "tests/unit/machine_changes.h"

#include <functional>
#include <map>

#include "platform/platform_calls.h"
#include "platform/win_constants.h"

namespace fake {
namespace {

// Whether a call that changes the machine only with some arguments did,
// with the arguments it was given.
using ArgumentCheck = std::function<bool(const AnyArguments&)>;

// Built on the first call and kept. The index given to std::get in a check must be that of its
// key, because the check is handed the arguments logged for that operation.
const std::map<Op, ArgumentCheck>& ArgumentChecks() {
  static const std::map<Op, ArgumentCheck> checks = {
      {fake::Op::kCreateFileA,
       [](const AnyArguments& given) {
         const auto& call = std::get<static_cast<std::size_t>(fake::Op::kCreateFileA)>(given);
         // Writes through the handle are WriteFile's: the open alone changes
         // the file when it makes, truncates or deletes it.
         return std::get<fake::arg::CreateFileA::creationDisposition>(call) != win::kOpenExisting ||
                (std::get<fake::arg::CreateFileA::flagsAndAttributes>(call) &
                 win::kFileFlagDeleteOnClose) != 0;
       }},
      {fake::Op::kShowWindow,
       [](const AnyArguments& given) {
         const auto& call = std::get<static_cast<std::size_t>(fake::Op::kShowWindow)>(given);
         // A null handle names no window, so such a call shows or hides nothing.
         return std::get<fake::arg::ShowWindow::window>(call) != platform::WindowHandle{};
       }},
      {fake::Op::kSHGetSpecialFolderPathA,
       [](const AnyArguments& given) {
         const auto& call =
             std::get<static_cast<std::size_t>(fake::Op::kSHGetSpecialFolderPathA)>(given);
         return std::get<fake::arg::SHGetSpecialFolderPathA::create>(call);
       }},
  };
  return checks;
}

bool Changes(const LoggedCall& call) {
  // The table is indexed by the value of Op, so its rows must stand in the order of the
  // enumerators.
  switch (platform::kPlatformCalls[static_cast<std::size_t>(call.op)].effect) {
    case platform::CallEffect::kChanges:
    case platform::CallEffect::kShows:
      return true;
    case platform::CallEffect::kChangesWhenAsked: {
      const auto check = ArgumentChecks().find(call.op);
      return check != ArgumentChecks().end() && check->second(call.arguments);
    }
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string> ChangingCallsMade(const FakePlatform& os) {
  std::vector<std::string> made;
  for (const LoggedCall& call : os.calls.All()) {
    if (Changes(call))
      made.emplace_back(OperationName(call.op));
  }
  return made;
}

std::vector<std::string> CallsWithoutArgumentCheck() {
  std::vector<std::string> missing;
  for (const platform::CallInfo& call : platform::kPlatformCalls) {
    // The row's distance from the start of the array is its Op, which works only while the loop
    // variable is a reference into the array and not a copy.
    if (call.effect == platform::CallEffect::kChangesWhenAsked &&
        ArgumentChecks().count(static_cast<Op>(&call - platform::kPlatformCalls)) == 0)
      missing.emplace_back(call.name);
  }
  return missing;
}

}  // namespace fake

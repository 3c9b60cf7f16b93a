// What a run that must leave the machine as it is may not have done: the
// calls of the model's log that change the machine or the screen, by the
// list of calls.
#pragma once

#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace fake {

// Each call made to the model that changes the machine or the screen
// (CallEffect kChanges or kShows), or that did with the arguments it was
// given (kChangesWhenAsked), by name in the order made.
std::vector<std::string> ChangingCallsMade(const FakePlatform& os);

// The calls that change the machine only with some arguments and for which
// no check of the arguments is written: none may be, or ChangingCallsMade
// would miss them.
std::vector<std::string> CallsWithoutArgumentCheck();

}  // namespace fake

// The platform of a what-if run: every check and read goes to the real
// machine, every call that would change it is handed to the plan sink as a
// step of the plan instead and laid over what the reads show, so that a
// later read sees the planned state. A change that a read shows Windows
// would refuse (a missing folder or program, a file in a folder's place, a
// read-only or existing destination, a name no file can have) is refused
// with the error the real call gives; the rest is answered with success.
// The logic runs unchanged on it, so the plan is the real logic's. It counts
// the planned steps that would leave the machine different from now.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/proxy_platform.h"
#include "whatif/plan_sink.h"
#include "whatif/planned_files.h"

namespace whatif {

// A file or folder that the real run would leave there, other than it is now.
struct PlannedDifference {
  std::string path;
  bool missing = false;  // not there now; else there, and different
};

class WhatIfPlatform final : public platform::ReadThroughPlatform {
 public:
  // `plan` receives one statement per change the run would make, and speaks
  // of the changes the logic reports as planned ones.
  WhatIfPlatform(platform::Platform& real, PlanSink& plan)
      : platform::ReadThroughPlatform(real), real_(real), plan_(plan), files_(real) {
    plan_.StartPlan();
  }

  // What the real run changes: each file or folder that it leaves other
  // than it was (there or not, a folder or a file, its size, time or
  // attributes, or written to), each key to create, access list to replace
  // and command to run. A copy over the same size and time, a file the run
  // makes and removes again, and the updater's start are no change.
  std::uint32_t changes() const;
  // The files and folders the real run would leave there and that are not
  // there now as it would leave them, in the order the run came to them:
  // what of the package is not in place. What it would only remove (a lock
  // or a temporary file an earlier run left) is none of them.
  std::vector<PlannedDifference> differencesLeft() const;

  // Every call that is not a plain read (see CallEffect): declared from
  // the list of calls, so that a new one has to be written here too.
#define PLATFORM_WHAT_IF_kReads(result, name, parameters)
#define PLATFORM_WHAT_IF_OWN(result, name, parameters) result name parameters override;
#define PLATFORM_WHAT_IF_kReadsFiles PLATFORM_WHAT_IF_OWN
#define PLATFORM_WHAT_IF_kUsesHandle PLATFORM_WHAT_IF_OWN
#define PLATFORM_WHAT_IF_kShows PLATFORM_WHAT_IF_OWN
#define PLATFORM_WHAT_IF_kChanges PLATFORM_WHAT_IF_OWN
#define PLATFORM_WHAT_IF_kChangesWhenAsked PLATFORM_WHAT_IF_OWN
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_WHAT_IF_##effect(result, name, parameters)
#include "platform/platform_calls.def"
#undef PLATFORM_WHAT_IF_kReads
#undef PLATFORM_WHAT_IF_OWN
#undef PLATFORM_WHAT_IF_kReadsFiles
#undef PLATFORM_WHAT_IF_kUsesHandle
#undef PLATFORM_WHAT_IF_kShows
#undef PLATFORM_WHAT_IF_kChanges
#undef PLATFORM_WHAT_IF_kChangesWhenAsked

 private:
  // A handle of its own for what would have been opened or started: an odd
  // value far up, which no handle of the system is (those are multiples of 4).
  std::uintptr_t StandIn() {
    nextStandIn_ += 2;
    standIns_.insert(nextStandIn_);
    return nextStandIn_;
  }
  bool IsStandIn(std::uintptr_t value) const {
    return standIns_.count(value) != 0;
  }
  void Plan(const std::string& step) {
    plan_.WritePlanStep("What-if: " + step);
  }
  void PlanChange(const std::string& step) {
    ++changes_;
    Plan(step);
  }
  // Keeps the path's state before the plan first changes it, to tell at the
  // end whether the run leaves it different; `written` a file the run
  // writes into, which is different whatever its size and time.
  void Touch(const std::string& path, bool written = false);
  bool IsSameFile(const PathState& source, const PathState& destination) const;
  // A file the plan makes: moved on or deleted again by the same run, it is
  // no further change.
  void PlanNewFile(const std::string& path, const std::string& step) {
    plannedFiles_.insert(files_.Key(path));
    Plan(step);
  }
  // A change the real call would refuse, as it would: planned as not made.
  platform::WinError Refuse(const std::string& step, const std::string& why, std::uint32_t error) {
    Plan("would not " + step + ": " + why);
    return platform::WinError{error};
  }
  // A handle for a file only the plan has, answering for its size and time.
  platform::UniqueKernelHandle StandInFile(const platform::FileAttributeData& data,
                                           const std::string& path) {
    const std::uintptr_t value = StandIn();
    standInFiles_[value] = data;
    standInPaths_[value] = path;
    return platform::UniqueKernelHandle(*this, platform::KernelHandle{value});
  }
  // A handle open on a file of the machine follows the plan's move of it.
  void FollowMove(const std::string& existing, const std::string& newName);
  platform::ErrorOr<platform::UniqueKernelHandle> OpenPlanned(const PathState& planned,
                                                              const std::string& path,
                                                              std::uint32_t flags);
  platform::ErrorOr<platform::UniqueKernelHandle> PlanOpenToChange(
      const std::string& path, std::uint32_t desiredAccess, std::uint32_t creationDisposition,
      std::uint32_t flagsAndAttributes);

  platform::Platform& real_;
  PlanSink& plan_;
  std::uintptr_t nextStandIn_ = 0x7FFF0001;
  std::set<std::uintptr_t> standIns_;
  PlannedFiles files_;
  std::map<std::uintptr_t, platform::FileAttributeData> standInFiles_;
  std::map<std::uintptr_t, std::string> standInPaths_;
  std::set<std::string> plannedFiles_;  // by PlannedFiles::Key
  // Files of the machine the plan moved aside, by their new key: where
  // they came from and what they were, for the plan to say what a copy
  // back in their place and their removal come to.
  struct MovedAside {
    std::string fromKey;
    platform::FileAttributeData data;
  };
  std::map<std::string, MovedAside> movedAside_;
  // Where the plan took files of the machine, by the key of their real
  // path: a handle open on one follows it, as on the real machine.
  std::map<std::string, std::string> movedTo_;
  struct TouchedPath {
    std::string path;
    PathState before;
    bool written = false;
  };
  PathState AfterPlan(const TouchedPath& touched) const;
  bool LeavesDifferent(const TouchedPath& touched) const;
  std::map<std::string, TouchedPath> touched_;  // by PlannedFiles::Key
  std::vector<std::string> touchOrder_;         // the keys of touched_, as first touched
  std::uint32_t changes_ = 0;                   // of keys, values, access lists and commands
};

}  // namespace whatif

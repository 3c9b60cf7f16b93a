// The switches both programs take beside their own arguments, for
// administrators who deploy them unattended: /log=<file>, /qn, /whatif and
// /restartexitcode=<N>, /lockwait=<N>; Corvenna's /replaceatrestart and
// /transacted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common {

// How long a run waits for another run's lock without /lockwait.
inline constexpr std::uint32_t kDefaultLockWaitSeconds = 5 * 60;

struct RunSwitches {
  std::optional<std::string> logFile;  // /log=<file>: append a log of the run there
  bool noMessageBoxes = false;         // /qn: message texts go to the log and stdout
  bool whatIf = false;                 // /whatif: check and read, change nothing
  // /restartexitcode=<N>: the exit code of a successful run after which the
  // machine must restart.
  std::optional<std::int32_t> restartExitCode;
  // /lockwait=<N>: how many seconds a run waits for another run's lock or
  // copy marker before it gives up.
  std::uint32_t lockWaitSeconds = kDefaultLockWaitSeconds;
  // Corvenna: /replaceatrestart, an installed file in use is replaced at the
  // next start of the system; /transacted, a copy that fails is undone.
  bool replaceAtRestart = false;
  bool transacted = false;
  // Switches of this family that were malformed, such as
  // /restartexitcode=-1: taken out, and ignored, each with its rule.
  struct Malformed {
    std::string arg;
    const char* rule;
  };
  std::vector<Malformed> malformed;
};

// Why a malformed switch is ignored.
extern const char kMalformedRestartExitCode[];
extern const char kMalformedLockWait[];

// "/qn, /log=, /whatif and /restartexitcode=": the switches TakeRunSwitches
// takes (with `copySwitches`, the copy's too), for the texts that name them.
std::string SharedSwitchList(bool copySwitches = false);

// Takes the switches out of `args`, matched without regard to case; every
// other argument stays, in its order, and args[0] (the program) is never
// taken. The last /log= counts; one with no file name asks for no log.
// `copySwitches`: the program copies a payload, and takes the switches of
// the copy too; for any other they stay arguments.
RunSwitches TakeRunSwitches(std::vector<std::string>& args, bool copySwitches = false);

}  // namespace common

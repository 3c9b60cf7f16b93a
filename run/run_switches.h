// The switches both programs take beside their own arguments, for
// administrators who deploy them unattended, and the one list of them that
// the switches are read by and /? and the documents are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace run {

// How long a run waits for another run's lock without /lockwait.
inline constexpr std::uint32_t kDefaultLockWaitSeconds = 5 * 60;

struct RunSwitches {
  std::optional<std::string> logFile;  // /log=<file>: append a log of the run there
  bool logToTemp = false;              // /log: the same, to a new file in %TEMP%
  bool noMessageBoxes = false;         // /qn: message texts go to the log and stdout
  bool whatIf = false;                 // /whatif: check and read, change nothing
  // /restartexitcode=<N>: the exit code of a successful run after which the
  // machine must restart.
  std::optional<std::int32_t> restartExitCode;
  bool help = false;  // /? or /help: the switches and exit codes, nothing else
  // /lockwait=<N>: how many seconds a run waits for another run's lock or
  // copy marker before it gives up.
  std::uint32_t lockWaitSeconds = kDefaultLockWaitSeconds;
  // Corvenna: /replaceatrestart, an installed file in use is replaced at the
  // next start of the system; /transacted, a copy that fails is undone.
  bool replaceAtRestart = false;
  bool transacted = false;
  // For deployment tools: /verify, check that what the package installs is
  // in place and change nothing; /receipt, a successful run records the
  // package in the registry; /report=<file>, a JSON record of the run.
  bool verify = false;
  bool receipt = false;
  std::optional<std::string> reportFile;
  // Switches of this family that were malformed, such as
  // /restartexitcode=-1: taken out, and ignored, each with its rule.
  struct Malformed {
    std::string arg;
    const char* rule;
  };
  std::vector<Malformed> malformed;
};

// One switch as the list has it. A new switch is one more entry there: it is
// read, shown by /? and written into the documents' tables from that entry.
struct RunSwitch {
  enum class Value {
    kNone,      // the name alone
    kRequired,  // name=value
    kOptional,  // the name alone, or name=value
  };
  const char* name;  // as written, in lower case; matched without regard to case
  Value value;
  const char* valueName;  // "<file>", where the switch takes a value
  const char* programs;   // "both", or the one program that takes it
  const char* usage;      // one line for /?
  const char* effect;     // what the documents' table says
  // Notes the switch; `value` is what followed the equals sign, if anything.
  // Gives why a malformed value is ignored, or nullptr. Null for a switch
  // the program reads itself from its arguments, which stays among them.
  const char* (*take)(const std::optional<std::string>& value, RunSwitches& switches);
  const char* alsoWritten = nullptr;  // a second name of the same switch
};

// Why a malformed /restartexitcode is ignored.
extern const char kMalformedRestartExitCode[];
extern const char kMalformedLockWait[];
extern const char kMalformedReport[];

// Every switch, in the order /? and the documents list them.
const std::vector<RunSwitch>& RunSwitchList();

// The switch as written in /? and the documents: "/log[=<file>]".
std::string SwitchForm(const RunSwitch& entry);

// Whether `program` ("Ambrel", "Corvenna") takes the switch.
bool TakesSwitch(const RunSwitch& entry, const std::string& program);

// Takes the switches out of `args`, matched without regard to case; every
// other argument stays, in its order, and args[0] (the program) is never
// taken. The last /log counts; /log= with no file name asks for no log.
// `copySwitches`: the program copies a payload, and takes the switches of
// the copy too (the entries for Corvenna); for any other they stay
// arguments.
RunSwitches TakeRunSwitches(std::vector<std::string>& args, bool copySwitches = false);

}  // namespace run

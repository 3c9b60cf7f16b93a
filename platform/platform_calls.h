// The platform's calls by name, with their family and what they may do to
// the machine: the attributes of the list in platform_calls.def, for code
// and tests that go through every call.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace platform {

// The part of Windows a call belongs to.
enum class CallFamily {
  kStartup,    // the program's command line, file and output
  kResources,  // string tables and message boxes
  kConsole,    // the console, windows, the window station, time and the message queue
  kLocale,
  kProfile,  // INI files
  kRegistry,
  kFiles,
  kProcesses,
  kRunLog,  // local time, system texts, writes and locks of a log file
};

// What a call may do to the machine, and so what a what-if run does with it.
enum class CallEffect {
  // Changes nothing that outlasts the run (a read, a wait, the program's
  // own output): a what-if run makes it as it is.
  kReads,
  // Reads files and folders by path: a what-if run answers from its plan,
  // where the files are as the planned steps leave them.
  kReadsFiles,
  // Works on a handle, which in a what-if run may be one the plan made up
  // for a file, key or process that is not there: it answers for those.
  kUsesHandle,
  // Changes what the user sees (a box, the console): a what-if run leaves
  // the screen as it is.
  kShows,
  // Changes the machine: files, folders, keys, access lists, processes. A
  // what-if run plans it and never makes it.
  kChanges,
  // Changes the machine or the screen only with some of its arguments (the
  // call says which): a what-if run makes only the form that changes
  // nothing.
  kChangesWhenAsked,
};

struct CallInfo {
  const char* name;  // the Win32 name ("CopyFileA", "_mkdir")
  CallFamily family;
  CallEffect effect;
};

// Every call, in the order of the list.
inline constexpr CallInfo kPlatformCalls[] = {
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  {#name, CallFamily::family, CallEffect::effect},
#include "platform/platform_calls.def"
};

inline constexpr std::size_t kPlatformCallCount = std::size(kPlatformCalls);

// The call of that Win32 name; null for a name that is no call of the platform.
inline const CallInfo* FindCall(std::string_view name) {
  for (const CallInfo& call : kPlatformCalls) {
    if (name == call.name)
      return &call;
  }
  return nullptr;
}

// Whether a what-if run must keep the call from the machine, with every
// argument or with some.
constexpr bool MayChangeMachine(CallEffect effect) {
  return effect == CallEffect::kChanges || effect == CallEffect::kChangesWhenAsked ||
         effect == CallEffect::kShows;
}

}  // namespace platform

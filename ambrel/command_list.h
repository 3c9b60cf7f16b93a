// The commands "ExcecuteFile01" to "ExcecuteFile99" of the definition file.
#pragma once

#include <cstdint>
#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "platform/win_constants.h"
#include "run/run_log.h"

namespace ambrel {

// The entries' numbers, the buffer each is read into (packcheck reads its
// rules from here) and the words the entries know.
inline constexpr int kFirstEntry = 1;
inline constexpr int kLastEntry = 99;
inline constexpr std::uint32_t kEntryBufferSize = 1024;
inline constexpr char kEndMarker[] = "END";
inline constexpr char kTargetDirPlaceholder[] = "<TargetDir>";
inline constexpr char kSharePlaceholder[] = "<Share>";

// "ExcecuteFile" and the entry number in two digits, as package authors write it.
std::string CommandKey(int number);

// What the commands' exit codes said of a restart of the machine.
struct RestartNotice {
  bool required = false;  // 3010: a command asks for one
  bool started = false;   // 1641: a command started one
};

// Runs the entries in order up to "END"; false at the first empty entry or
// failed command. `restart`, where given, learns what the commands said;
// `show` is how their windows open (SW_HIDE where nobody is to see them).
bool RunCommandList(platform::Platform& os, const std::string& moduleDirectory,
                    const SetupDefinition& definition, run::RunLog& log = run::NoRunLog(),
                    RestartNotice* restart = nullptr, int show = win::kSwShowNormal);

// The all-users application data folder, "Velmora" and the install folder's
// last part; empty text when the application data folder cannot be found.
std::string GetShareFolder(platform::Platform& os, const std::string& installFolder);

// Opens the file through the shell. With `wait`: whether it started and ended
// with 0 or 3010; without: whether it started. A file in a folder whose name
// holds a percent sign starts from that folder as the current one (see
// command_list.cpp).
bool RunCommand(platform::Platform& os, const std::string& program, const std::string& parameters,
                bool wait, bool showErrorDialogs, run::RunLog& log = run::NoRunLog(),
                RestartNotice* restart = nullptr, int show = win::kSwShowNormal);

}  // namespace ambrel

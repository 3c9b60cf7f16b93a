// The commands "ExcecuteFile01" to "ExcecuteFile99" of the definition file.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace ambrel {

// What the commands' exit codes said of a restart of the machine.
struct RestartNotice {
  bool required = false;  // 3010: a command asks for one
  bool started = false;   // 1641: a command started one
};

// Runs the entries in order up to "END"; false at the first empty entry or
// failed command. `restart`, where given, learns what the commands said.
bool RunCommandList(common::Platform& os, const std::string& moduleDirectory,
                    const SetupDefinition& definition, common::RunLog& log = common::NoRunLog(),
                    RestartNotice* restart = nullptr);

// The all-users application data folder, "Velmora" and the install folder's
// last part; empty text when the application data folder cannot be found.
std::string GetShareFolder(common::Platform& os, const std::string& installFolder);

// Opens the file through the shell. With `wait`: whether it started and ended
// with 0 or 3010; without: whether it started.
bool RunCommand(common::Platform& os, const std::string& program, const std::string& parameters,
                bool wait, bool showErrorDialogs, common::RunLog& log = common::NoRunLog(),
                RestartNotice* restart = nullptr);

}  // namespace ambrel

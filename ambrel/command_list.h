// The commands "ExcecuteFile01" to "ExcecuteFile99" of the definition file.
#pragma once

#include <string>

#include "ambrel/setup_definition.h"
#include "common/platform.h"
#include "common/run_log.h"

namespace ambrel {

// Runs the entries in order up to "END"; false at the first empty entry or
// failed command.
bool RunCommandList(common::Platform& os, const std::string& moduleDirectory,
                    const SetupDefinition& definition, common::RunLog& log = common::NoRunLog());

// The all-users application data folder, "Velmora" and the install folder's
// last part; empty text when the application data folder cannot be found.
std::string GetShareFolder(common::Platform& os, const std::string& installFolder);

// Opens the file through the shell. With `wait`: whether it started and ended
// with 0 or 3010; without: whether it started.
bool RunCommand(common::Platform& os, const std::string& program, const std::string& parameters,
                bool wait, bool showErrorDialogs, common::RunLog& log = common::NoRunLog());

}  // namespace ambrel

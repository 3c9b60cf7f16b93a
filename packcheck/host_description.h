// The host an author describes with --host: what its uninstall entry holds
// and which system locale it has.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvenna/installer_settings.h"

namespace packcheck {

// Tarnwick's product code, as Corvenna takes it without ProductGUID.
inline constexpr const auto& kTarnwickProductCode = corvenna::kDefaultProductCode;
// Where Tarnwick usually lies; install paths are measured below it.
inline constexpr char kTypicalInstallFolder[] = "C:\\Program Files (x86)\\Velmora\\Tarnwick\\";

struct HostDescription {
  std::string text;       // as given on the command line
  bool installed = true;  // installed=no: no uninstall entry
  std::string productCode = kTarnwickProductCode;
  std::optional<std::string> version;  // DisplayVersion; none: no such value
  std::optional<std::string> feature;  // InstallFeature; none: no such value
  std::uint32_t locale = 1033;
  std::string installFolder = kTypicalInstallFolder;
  // The folder the package's own folder is placed in to run.
  std::string startFolder = "C:\\";
  // inuse=REL1;REL2: installed files the host holds open, sharing reads only,
  // by their paths below the install folder.
  std::vector<std::string> inUse;
  // absent=REL1;REL2: files below the install folder the host lacks. Any
  // other file there that a command names is taken to be there, as on a
  // host that has its own tools.
  std::vector<std::string> absent;
  // open.EXT=PROGRAM: the program the shell opens such a file with, over
  // Windows' defaults; an empty one: none is registered for the type.
  std::map<std::string, std::string> openPrograms;  // ".ext" as written
};

// "version=3.2.1,feature=Full,locale=1041" (also guid=, folder=, start=,
// installed=yes|no, inuse=REL1;REL2, open.EXT=PROGRAM). Nothing, with `error`
// set, for a text it cannot read.
std::optional<HostDescription> ParseHostDescription(const std::string& text, std::string& error);

// A command line's arguments as the C run time splits them: blanks
// separate, double quotes group.
std::vector<std::string> SplitArguments(const std::string& commandLine);

}  // namespace packcheck

// The host an author describes, as a machine of the one model of Windows:
// the package folder as the program's own folder, the host's uninstall
// entry, install folder and system locale. The programs run on it as they
// run on Windows.
//
// What no description can tell goes the way of a working machine: every
// program a command starts outside the package ends with 0, as the
// package's own files do, and the install folder holds Prop and Nordane.exe.
#pragma once

#include <string>
#include <vector>

#include "model/windows_model.h"
#include "packcheck/host_description.h"
#include "packcheck/package_folder.h"

namespace packcheck {

class HostMachine : public model::WindowsModel {
 public:
  // `programName`: "Ambrel.exe" or "Corvenna.exe".
  HostMachine(const HostDescription& host, const PackageFolder& folder,
              const std::string& programName);

  // The program's own folder, with its trailing backslash: the package
  // folder's own name in the host's start folder.
  const std::string& moduleDirectory() const { return moduleDirectory_; }

  // UTF-8 text as the bytes a program on this host sees: '?' for each
  // character the code page cannot hold.
  std::string AnsiText(const std::string& utf8) const;
  // Whether the code page holds every character of the text.
  bool HoldsExactly(const std::string& utf8) const;

  // The texts of the message boxes the program showed, in order, in UTF-8.
  std::vector<std::string> ShownMessages() const;

 private:
  void LoadFolder(const PackageFolder& folder, const std::string& relative,
                  const std::string& windowsFolder);
  // The program's string table as LoadStringA gives it, by language and
  // number: English, and Japanese in code page 932.
  std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> Messages() const;

  std::uint32_t codePage_;
  std::string programName_;
  std::string moduleDirectory_;
};

}  // namespace packcheck

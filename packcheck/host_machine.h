// The host an author describes, as a machine of the one model of Windows:
// the package folder as the program's own folder, the host's uninstall
// entry, install folder and system locale. The programs run on it as they
// run on Windows.
//
// What no description can tell goes the way of a working machine: every
// program a command starts outside the package ends with 0, as the
// package's own files do, and the install folder holds Prop and Nordane.exe.
// The shell opens a file by the host's associations (Windows' defaults unless
// the description changes one), and a batch file's line is cmd.exe's to
// parse: a pipe or a second command decides the exit code, a variable in the
// batch file's path hides the file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/shell_associations.h"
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

  // The files of the host's install folder that commands started and that
  // the prediction took to be there, as no description lists them.
  const std::vector<std::string>& hostFilesTaken() const { return hostFilesTaken_; }

 protected:
  platform::ErrorOr<platform::UniqueKernelHandle> MakeShellExecuteExA(
      const platform::ShellExecuteInfo& info) override;

 private:
  // Whether the description names the file absent=.
  bool IsAbsent(const std::string& path) const;
  void LoadFolder(const PackageFolder& folder, const std::string& relative,
                  const std::string& windowsFolder);
  // The program's string table as LoadStringA gives it, by language and
  // number: English, and Japanese in code page 932.
  std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> Messages() const;

  // What cmd.exe's line for the batch file ends with, given that the batch
  // file itself ends with 0; nothing where cmd.exe does not find the file.
  std::optional<std::uint32_t> BatchExitCode(const platform::ShellExecuteInfo& info);
  // A command cmd.exe runs after a pipe or a separator.
  std::uint32_t CmdCommandExitCode(const std::string& word);
  platform::ErrorOr<platform::UniqueKernelHandle> StartQuotedName(
      const platform::ShellExecuteInfo& info);
  // Started by cmd.exe or the registered program, ending with `exitCode`.
  platform::ErrorOr<platform::UniqueKernelHandle> StartThrough(
      const std::string& program, const platform::ShellExecuteInfo& info, std::uint32_t exitCode);

  model::ShellAssociations associations_;
  // The code each batch file of the package ends with, by its folded path.
  std::map<std::string, std::uint32_t> batchExitCodes_;
  std::uint32_t codePage_;
  std::string programName_;
  std::string moduleDirectory_;
  std::string installFolder_;  // with its trailing backslash
  std::vector<std::string> absent_;
  std::vector<std::string> hostFilesTaken_;
};

}  // namespace packcheck

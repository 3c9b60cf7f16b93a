// The programs the shell's "open" verb starts a file with, by its
// extension: Windows' default associations, which a host may change.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace model {

struct ShellOpen {
  enum class Kind {
    kProgram,     // the file is a program and runs itself (.exe, .com, .scr)
    kBatch,       // cmd.exe /c runs it (.cmd, .bat)
    kRegistered,  // the program registered for its type opens it
  };
  Kind kind = Kind::kRegistered;
  std::string program;  // kRegistered: "wscript.exe", "notepad.exe", ...
  // The default program edits or shows the file instead of running it
  // (a .ps1 or .txt opens in Notepad).
  bool opensForEditing = false;
};

class ShellAssociations {
 public:
  // Windows' defaults.
  ShellAssociations();

  // `extension` with its dot, any case. An empty program removes it.
  void Set(const std::string& extension, const std::string& program);

  // How the shell opens `fileName`; nothing where no program is registered
  // for its type, so the start fails.
  std::optional<ShellOpen> Find(const std::string& fileName) const;

  // Windows' own defaults, whatever the host changed: nothing for a type
  // that needs a program Windows does not bring.
  static std::optional<ShellOpen> Default(const std::string& fileName);

 private:
  std::map<std::string, ShellOpen> byExtension_;  // folded ".ext"
};

// ".ps1" of "C:\x\kit.PS1" (or "kit.ps1 "), folded to small letters; ""
// without one.
std::string FileExtension(const std::string& path);

}  // namespace model

/*
 * Tells which program the shell's open verb would start for a file name. A map from folded
 * extension to ShellOpen is filled from a constant table when an object is built, and Set then
 * changes that object's map. Find reduces the name to its extension with FileExtension and looks
 * it up, while Default asks a separate, unchanged object.
 */
#include "model/shell_associations.h"

#include <array>

#include "text/mbcs_text.h"

namespace model {
namespace {

struct DefaultOpen {
  const char* extension;
  ShellOpen::Kind kind;
  // Empty for kProgram rows. For .lnk and the web types it is a description, not the name of an
  // executable.
  const char* program;
  bool opensForEditing;
};

using Kind = ShellOpen::Kind;

// The "open" verb of a Windows installation as it comes, for the types a
// package may name.
constexpr std::array<DefaultOpen, 33> kDefaults = {{
    {".exe", Kind::kProgram, "", false},
    {".com", Kind::kProgram, "", false},
    {".scr", Kind::kProgram, "", false},
    {".pif", Kind::kProgram, "", false},
    {".bat", Kind::kBatch, "cmd.exe", false},
    {".cmd", Kind::kBatch, "cmd.exe", false},
    {".msi", Kind::kRegistered, "msiexec.exe", false},
    {".msp", Kind::kRegistered, "msiexec.exe", false},
    {".msu", Kind::kRegistered, "wusa.exe", false},
    {".vbs", Kind::kRegistered, "wscript.exe", false},
    {".vbe", Kind::kRegistered, "wscript.exe", false},
    {".js", Kind::kRegistered, "wscript.exe", false},
    {".jse", Kind::kRegistered, "wscript.exe", false},
    {".wsf", Kind::kRegistered, "wscript.exe", false},
    {".wsh", Kind::kRegistered, "wscript.exe", false},
    {".hta", Kind::kRegistered, "mshta.exe", false},
    {".reg", Kind::kRegistered, "regedit.exe", false},
    {".msc", Kind::kRegistered, "mmc.exe", false},
    {".cpl", Kind::kRegistered, "control.exe", false},
    {".lnk", Kind::kRegistered, "the shortcut's target", false},
    {".url", Kind::kRegistered, "the web browser", true},
    {".htm", Kind::kRegistered, "the web browser", true},
    {".html", Kind::kRegistered, "the web browser", true},
    {".xml", Kind::kRegistered, "the web browser", true},
    {".zip", Kind::kRegistered, "explorer.exe", true},
    {".ps1", Kind::kRegistered, "notepad.exe", true},
    {".psm1", Kind::kRegistered, "notepad.exe", true},
    {".txt", Kind::kRegistered, "notepad.exe", true},
    {".ini", Kind::kRegistered, "notepad.exe", true},
    {".inf", Kind::kRegistered, "notepad.exe", true},
    {".log", Kind::kRegistered, "notepad.exe", true},
    {".bmp", Kind::kRegistered, "mspaint.exe", true},
    {".rtf", Kind::kRegistered, "wordpad.exe", true},
}};

}  // namespace

std::string FileExtension(const std::string& path) {
  // Windows drops blanks and dots at the end of a name.
  const std::size_t end = path.find_last_not_of(". ");
  const std::string fileName = end == std::string::npos ? std::string() : path.substr(0, end + 1);
  const std::size_t dot = fileName.find_last_of('.');
  // A separator after the last dot means the dot belongs to a folder: "C:\a.b\kit" has its dot at
  // 4 and a backslash at 6, so no extension.
  if (dot == std::string::npos || fileName.find_first_of("\\/", dot) != std::string::npos)
    return std::string();
  return text::mbcs::FoldAscii(fileName.substr(dot));
}

ShellAssociations::ShellAssociations() {
  // The rows' extensions become keys without folding, so they must be written in small letters
  // with their dot.
  for (const DefaultOpen& entry : kDefaults)
    byExtension_[entry.extension] = ShellOpen{entry.kind, entry.program, entry.opensForEditing};
}

void ShellAssociations::Set(const std::string& extension, const std::string& program) {
  const std::string key = text::mbcs::FoldAscii(extension);
  if (program.empty()) {
    byExtension_.erase(key);
    return;
  }
  // The whole entry is replaced: giving ".ps1" a new program also turns its opensForEditing from
  // true to false.
  byExtension_[key] = ShellOpen{Kind::kRegistered, program, false};
}

std::optional<ShellOpen> ShellAssociations::Find(const std::string& fileName) const {
  // A name without an extension looks up "", which the defaults do not hold.
  const auto found = byExtension_.find(FileExtension(fileName));
  if (found == byExtension_.end())
    return std::nullopt;
  return found->second;
}

std::optional<ShellOpen> ShellAssociations::Default(const std::string& fileName) {
  // Built on the first call and const, so Set on another object cannot reach it.
  static const ShellAssociations defaults;
  return defaults.Find(fileName);
}

}  // namespace model

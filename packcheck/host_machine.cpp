#include "packcheck/host_machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "messages/ambrel_messages.h"
#include "messages/corvenna_messages.h"
#include "packcheck/command_rules.h"
#include "packcheck/ini_file.h"
#include "packcheck/locale_table.h"
#include "platform/uninstall_key.h"
#include "platform/win_constants.h"
#include "run/string_table_entry.h"
#include "text/code_page.h"

namespace packcheck {
namespace {

// A file's bytes are needed only where a profile call or a comparison reads
// them; beyond this a file is its size alone, so a package of any size fits.
constexpr std::uintmax_t kLargestFileRead = 1u << 20;
constexpr std::uint64_t kPackageFileTime = 0x01D9000000000000ull;
constexpr std::uint64_t kInstalledFileTime = 0x01D0000000000000ull;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\')
    folder += '\\';
  return folder;
}

}  // namespace

HostMachine::HostMachine(const HostDescription& host, const PackageFolder& folder,
                         const std::string& programName)
    : programName_(programName) {
  const KnownLocale* locale = FindLocale(host.locale);
  codePage_ = locale ? locale->ansiCodePage : 1252;
  const bool japanese = host.locale == win::kLangJapanese;
  this->locale.systemLcid = host.locale;
  this->locale.codePage =
      codePage_ == 932 ? common::CodePage::ShiftJis() : common::CodePage::SingleByte(codePage_);
  ui.threadUiLanguage = japanese ? win::kLangJapanese : win::kLangEnglishUs;
  startup.commandLine = programName;
  // The package runs from its own folder, by that folder's name, in the
  // host's start folder: a name the code page cannot hold comes back from
  // GetModuleFileNameA as its look-alike, and the exact read fails.
  const std::string packageName = folder.Name();
  moduleDirectory_ = WithBackslash(AnsiText(host.startFolder)) + AnsiText(packageName) + "\\";
  startup.moduleFileName = moduleDirectory_ + programName;
  startup.moduleFileNameHeldExactly = HoldsExactly(host.startFolder) && HoldsExactly(packageName);

  for (const auto& [key, text] : Messages())
    ui.AddString(key.first, key.second, text);

  AddFolder(moduleDirectory_);
  if (model::FileEntry* own = FindEntry(moduleDirectory_); own && !HoldsExactly(packageName))
    own->unicodeName = packageName;
  LoadFolder(folder, "", moduleDirectory_);
  // A command outside the package is taken to start and end with 0.
  processes.unscripted =
      [prefix = moduleDirectory_](const std::string& file) -> std::optional<model::ProgramScript> {
    if (file.size() >= prefix.size() && SameName(file.substr(0, prefix.size()), prefix))
      return std::nullopt;
    return model::ProgramScript{};
  };

  const std::string installFolder = AnsiText(host.installFolder);
  if (host.installed) {
    const std::string key = common::ProductUninstallKey(AnsiText(host.productCode));
    registry.AddKey(key);
    // Values the code page cannot hold are stored in UTF-16: the ANSI read
    // gives a look-alike, the exact read refuses them.
    const auto setText = [this, &key](const std::string& name, const std::string& utf8) {
      if (HoldsExactly(utf8)) {
        registry.SetString(key, name, AnsiText(utf8));
      } else {
        registry.SetStringNotInCodePage(key, name, AnsiText(utf8));
      }
    };
    if (host.version)
      setText("DisplayVersion", *host.version);
    if (host.feature)
      setText("InstallFeature", *host.feature);
    setText("InstallLocation", host.installFolder);
    setText("InstallPath0", host.installFolder);
  }
  // An installed copy older than the pack's, so that the copy tries it.
  for (std::string relative : host.inUse) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::string path = WithBackslash(installFolder) + AnsiText(relative);
    AddFile(path, "installed", kInstalledFileTime);
    HoldOpen(path, win::kGenericRead, win::kFileShareRead);
  }
  AddFolder(WithBackslash(installFolder) + "Prop");
  AddProgram(WithBackslash(installFolder) + "Nordane.exe");
  AddFile(WithBackslash(installFolder) + "Nordane.exe");
}

void HostMachine::LoadFolder(const PackageFolder& folder, const std::string& relative,
                             const std::string& windowsFolder) {
  for (const FolderEntry& entry : folder.List(relative)) {
    const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string windowsPath = windowsFolder + AnsiText(entry.name);
    if (entry.isLink)
      continue;  // not followed, as the checker reports
    if (entry.isFolder) {
      model::FileEntry& added = AddFolder(windowsPath);
      if (!HoldsExactly(entry.name))
        added.unicodeName = entry.name;
      LoadFolder(folder, path, windowsPath + "\\");
      continue;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(folder.PathOf(path), error);
    model::FileEntry& file =
        AddFile(windowsPath,
                !error && size <= kLargestFileRead ? ReadBytes(folder.PathOf(path)) : std::string(),
                kPackageFileTime);
    if (!HoldsExactly(entry.name))
      file.unicodeName = entry.name;
    if (!error)
      file.size = size;
    if (entry.readOnly)
      file.attributes |= win::kFileAttributeReadonly;
    // Any file of the package may be a command's; it ends with 0, where the
    // shell starts such a file at all.
    model::ProgramScript& program = AddProgram(windowsPath);
    if (!ShellStarts(entry.name)) {
      program.start = model::ProgramScript::Start::kFailsToStart;
      program.startError = win::kErrorBadExeFormat;
    }
  }
}

std::string HostMachine::AnsiText(const std::string& utf8) const {
  return common::Utf8ToAnsiText(codePage_, utf8).bytes;
}

bool HostMachine::HoldsExactly(const std::string& utf8) const {
  return common::Utf8ToAnsiText(codePage_, utf8).exact;
}

std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> HostMachine::Messages()
    const {
  std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> messages;
  const auto add = [&messages](const auto& table) {
    for (const common::StringTableEntry& entry : table) {
      messages.push_back({{win::kLangEnglishUs, entry.id}, entry.english});
      messages.push_back({{win::kLangJapanese, entry.id}, entry.japaneseCp932});
    }
  };
  if (programName_ == "Ambrel.exe") {
    add(ambrel::messages::kStringTable);
  } else {
    add(corvenna::messages::kStringTable);
  }
  return messages;
}

std::vector<std::string> HostMachine::ShownMessages() const {
  // Each text back in UTF-8: the string table's by the bytes it gave, the
  // fixed texts are ASCII.
  std::vector<std::string> shown;
  for (const model::MessageBoxCall& box : ui.messageBoxes) {
    std::string utf8 = box.text;
    const auto find = [&](const auto& table) {
      for (const common::StringTableEntry& entry : table) {
        if (box.text == entry.japaneseCp932 || box.text == AnsiText(entry.japanese))
          utf8 = entry.japanese;
      }
    };
    if (programName_ == "Ambrel.exe") {
      find(ambrel::messages::kStringTable);
    } else {
      find(corvenna::messages::kStringTable);
    }
    shown.push_back(utf8);
  }
  return shown;
}

}  // namespace packcheck

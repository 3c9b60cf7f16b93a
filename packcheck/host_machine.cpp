#include "packcheck/host_machine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "messages/ambrel_messages.h"
#include "messages/corvenna_messages.h"
#include "packcheck/code_page_repertoire.h"
#include "packcheck/command_rules.h"
#include "packcheck/ini_file.h"
#include "packcheck/locale_table.h"
#include "packcheck/text_encoding.h"
#include "platform/uninstall_key.h"
#include "platform/win_constants.h"
#include "run/string_table_entry.h"

namespace packcheck {
namespace {

// A file's bytes are needed only where a profile call or a comparison reads
// them; beyond this a file is its size alone, so a package of any size fits.
constexpr std::uintmax_t kLargestFileRead = 1u << 20;
constexpr std::uint64_t kPackageFileTime = 0x01D9000000000000ull;
constexpr std::uint64_t kInstalledFileTime = 0x01D0000000000000ull;

// The rank of each double-byte character of code page 932 among them, as
// (lead, trail) bytes: distinct for distinct characters, and the lengths
// and lead bytes a scan of the text sees are those of the real bytes.
std::string Cp932Pair(char32_t c) {
  static const std::vector<char32_t> held = [] {
    std::vector<char32_t> list;
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
      if (CodePageHolds(932, cp) && !(cp >= 0xFF61 && cp <= 0xFF9F))
        list.push_back(cp);
    }
    return list;
  }();
  const auto at = std::lower_bound(held.begin(), held.end(), c);
  const std::size_t rank = static_cast<std::size_t>(at - held.begin());
  std::vector<unsigned char> leads;
  for (unsigned b = 0x81; b <= 0x9F; ++b)
    leads.push_back(static_cast<unsigned char>(b));
  for (unsigned b = 0xE0; b <= 0xFC; ++b)
    leads.push_back(static_cast<unsigned char>(b));
  std::vector<unsigned char> trails;
  for (unsigned b = 0x40; b <= 0xFC; ++b) {
    if (b != 0x7F)
      trails.push_back(static_cast<unsigned char>(b));
  }
  std::string pair;
  pair += static_cast<char>(leads[(rank / trails.size()) % leads.size()]);
  pair += static_cast<char>(trails[rank % trails.size()]);
  return pair;
}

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
  startup.moduleFileName = std::string(kModuleDirectory) + programName;

  for (const auto& [key, text] : Messages())
    ui.AddString(key.first, key.second, text);

  AddFolder("C:\\Package");
  LoadFolder(folder, "", kModuleDirectory);
  // A command outside the package is taken to start and end with 0.
  processes.unscripted = [](const std::string& file) -> std::optional<model::ProgramScript> {
    const std::string prefix = kModuleDirectory;
    if (file.size() >= prefix.size() && SameName(file.substr(0, prefix.size()), prefix))
      return std::nullopt;
    return model::ProgramScript{};
  };

  const std::string installFolder = AnsiText(host.installFolder);
  if (host.installed) {
    const std::string key = common::ProductUninstallKey(AnsiText(host.productCode));
    registry.AddKey(key);
    if (host.version)
      registry.SetString(key, "DisplayVersion", AnsiText(*host.version));
    if (host.feature)
      registry.SetString(key, "InstallFeature", AnsiText(*host.feature));
    registry.SetString(key, "InstallLocation", installFolder);
    registry.SetString(key, "InstallPath0", installFolder);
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
      AddFolder(windowsPath);
      LoadFolder(folder, path, windowsPath + "\\");
      continue;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(folder.PathOf(path), error);
    model::FileEntry& file =
        AddFile(windowsPath,
                !error && size <= kLargestFileRead ? ReadBytes(folder.PathOf(path)) : std::string(),
                kPackageFileTime);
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
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextCodePoint(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (!CodePageHolds(codePage_, c) || !KnowsCodePage(codePage_)) {
      out += '?';
    } else if (codePage_ == 932) {
      out += (c >= 0xFF61 && c <= 0xFF9F) ? std::string(1, static_cast<char>(c - 0xFF61 + 0xA1))
                                          : Cp932Pair(c);
    } else {
      out += c <= 0xFF ? static_cast<char>(c) : '\x80';
    }
  }
  return out;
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

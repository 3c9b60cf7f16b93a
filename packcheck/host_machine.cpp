#include "packcheck/host_machine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "messages/ambrel_messages.h"
#include "messages/corvenna_messages.h"
#include "packcheck/batch_line_rules.h"
#include "packcheck/command_rules.h"
#include "packcheck/ini_file.h"
#include "packcheck/ini_rules.h"
#include "packcheck/locale_table.h"
#include "packcheck/rule_text.h"
#include "platform/cmd_line.h"
#include "platform/uninstall_key.h"
#include "platform/win_constants.h"
#include "platform/windows_names.h"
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

constexpr char kSystemFolder[] = "C:\\Windows\\system32\\";
constexpr std::uint32_t kErrorNoAssociation = 1155;
// cmd.exe's code for a command it cannot find.
constexpr std::uint32_t kCommandNotFound = 9009;
// cmd.exe's code for a redirection it cannot make: the command does not run.
constexpr std::uint32_t kRedirectionFailed = 1;

// Console programs every Windows system has on its search path.
bool IsWindowsProgram(const std::string& word) {
  std::string name = text::mbcs::FoldAscii(word);
  if (name.size() > 4 && name.substr(name.size() - 4) == ".exe")
    name.resize(name.size() - 4);
  for (const char* program :
       {"attrib", "cmd",      "cscript",  "find",    "findstr",  "icacls",   "more",    "msiexec",
        "netsh",  "ping",     "reg",      "regedit", "robocopy", "rundll32", "sc",      "schtasks",
        "sort",   "taskkill", "tasklist", "timeout", "where",    "whoami",   "wscript", "xcopy"}) {
    if (name == program)
      return true;
  }
  return false;
}

std::string Unquoted(std::string word) {
  word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
  return word;
}

bool InFolder(const std::string& path, const std::string& folder) {
  return path.size() >= folder.size() && SameName(path.substr(0, folder.size()), folder);
}

// "exit 5", "exit /b 5": the code it ends with.
std::uint32_t ExitCommandCode(const std::vector<std::string>& words) {
  std::size_t at = 1;
  if (at < words.size() && text::mbcs::FoldAscii(words[at]) == "/b")
    ++at;
  if (at >= words.size() || !IsDecimal(words[at]) || words[at].size() > 9)
    return 0;
  return static_cast<std::uint32_t>(std::stoul(words[at]));
}

// A batch file of the package whose one "exit N" (or "exit /b N") is its
// last line ends with N; any other is taken to end with 0.
std::uint32_t BatchFileExitCode(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    if (end == std::string::npos)
      end = content.size();
    std::string text = TrimBlanks(content.substr(begin, end - begin));
    begin = end + 1;
    if (!text.empty() && text.front() == '@')
      text = TrimBlanks(text.substr(1));
    if (!text.empty())
      lines.push_back(text::mbcs::FoldAscii(text));
  }
  std::size_t exits = 0;
  for (const std::string& line : lines)
    exits += line.rfind("exit", 0) == 0 || line.find("goto") != std::string::npos;
  if (exits != 1 || lines.back().rfind("exit", 0) != 0)
    return 0;
  const std::vector<std::string> words =
      platform::ParseCmdLine(text::CodePage::SingleByte(), lines.back(),
                             [](const std::string&) { return std::optional<std::string>(); })
          .commands.front()
          .words;
  return ExitCommandCode(words);
}

}  // namespace

HostMachine::HostMachine(const HostDescription& host, const PackageFolder& folder,
                         const std::string& programName)
    : programName_(programName) {
  const KnownLocale* locale = FindLocale(host.locale);
  // A locale whose texts are Unicode only leaves the programs' ANSI texts in 1252.
  codePage_ = locale && locale->ansiCodePage != 0 ? locale->ansiCodePage : 1252;
  const bool japanese = host.locale == win::kLangJapanese;
  this->locale.systemLcid = host.locale;
  this->locale.codePage =
      codePage_ == 932 ? text::CodePage::ShiftJis() : text::CodePage::SingleByte(codePage_);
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
  installFolder_ = WithBackslash(AnsiText(host.installFolder));
  for (std::string relative : host.absent) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    absent_.push_back(installFolder_ + AnsiText(relative));
  }
  // A command outside the package is taken to start and end with 0; one of
  // the host's own files is there unless the description says it is absent.
  processes.unscripted = [this](const std::string& file) -> std::optional<model::ProgramScript> {
    if (InFolder(file, moduleDirectory_) || IsAbsent(file))
      return std::nullopt;
    if (InFolder(file, installFolder_))
      hostFilesTaken_.push_back(file);
    return model::ProgramScript{};
  };

  for (const auto& [extension, program] : host.openPrograms)
    associations_.Set(extension, program);

  const std::string installFolder = AnsiText(host.installFolder);
  if (host.installed) {
    const std::string key = platform::ProductUninstallKey(AnsiText(host.productCode));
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
      // Listed as the package holds it: a name ending in a dot or a blank
      // keeps it, as a listing on Windows shows it.
      added.name = AnsiText(entry.name);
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
    file.name = AnsiText(entry.name);
    if (!HoldsExactly(entry.name))
      file.unicodeName = entry.name;
    if (!error)
      file.size = size;
    if (entry.readOnly)
      file.attributes |= win::kFileAttributeReadonly;
    // Any file of the package may be a command's; it ends with 0, where the
    // shell starts such a file at all (ShellExecuteExA below).
    AddProgram(windowsPath);
    if (IsBatchFile(entry.name))
      batchExitCodes_[text::mbcs::FoldAscii(windowsPath)] = BatchFileExitCode(file.content);
  }
}

platform::ErrorOr<platform::UniqueKernelHandle> HostMachine::MakeShellExecuteExA(
    const platform::ShellExecuteInfo& info) {
  if (info.file.find('"') != std::string::npos)
    return StartQuotedName(info);
  // A missing file fails as the model has it (2 or 3), before its type counts.
  if (InFolder(info.file, moduleDirectory_) && FindEntry(info.file) == nullptr)
    return WindowsModel::MakeShellExecuteExA(info);
  const std::optional<model::ShellOpen> open = associations_.Find(info.file);
  if (!open)
    return platform::WinError{kErrorNoAssociation};
  if (open->kind == model::ShellOpen::Kind::kBatch) {
    const std::optional<std::uint32_t> code = BatchExitCode(info);
    if (!code)
      return platform::WinError{win::kErrorPathNotFound};
    return StartThrough(std::string(kSystemFolder) + "cmd.exe", info, *code);
  }
  return WindowsModel::MakeShellExecuteExA(info);
}

// A name with a quote in it: the shell starts the file before the quote
// (platform::FileBeforeQuote), a program as it is, while cmd.exe finds no
// batch file so named; any other quote makes the name invalid.
platform::ErrorOr<platform::UniqueKernelHandle> HostMachine::StartQuotedName(
    const platform::ShellExecuteInfo& info) {
  const std::string named = platform::FileBeforeQuote(info.file);
  const model::FileEntry* entry = named.empty() ? nullptr : FindEntry(named);
  const bool there =
      entry != nullptr ? !entry->folder : !named.empty() && !InFolder(named, moduleDirectory_);
  const std::optional<model::ShellOpen> open = associations_.Find(named);
  if (!there || !open)
    return platform::WinError{win::kErrorInvalidName};
  platform::ShellExecuteInfo unquoted = info;
  unquoted.file = named;
  if (open->kind == model::ShellOpen::Kind::kBatch)
    return StartThrough(std::string(kSystemFolder) + "cmd.exe", unquoted, kCommandNotFound);
  return WindowsModel::MakeShellExecuteExA(unquoted);
}

platform::ErrorOr<platform::UniqueKernelHandle> HostMachine::StartThrough(
    const std::string& program, const platform::ShellExecuteInfo& info, std::uint32_t exitCode) {
  AddProgram(program, exitCode).exitCode = exitCode;
  platform::ShellExecuteInfo through = info;
  through.file = program;
  return WindowsModel::MakeShellExecuteExA(through);
}

std::optional<std::uint32_t> HostMachine::BatchExitCode(const platform::ShellExecuteInfo& info) {
  const platform::CmdVariables variables = platform::DefaultCmdVariable;
  // The shell quotes the path; a variable in it is replaced all the same.
  if (platform::ExpandCmdVariables(locale.codePage, info.file, variables) != info.file)
    return std::nullopt;
  const platform::CmdLine line = platform::ParseCmdLine(
      locale.codePage, "\"" + info.file + "\" " + info.parameters, variables);
  bool batch = true;
  return platform::CmdLineExitCode(line, [&](const platform::CmdCommand& command) -> std::uint32_t {
    for (const auto& [op, file] : command.redirections) {
      // A file named by its full path can be looked at; a relative one lies
      // in a folder no description names, and is taken to be there.
      const std::string path = Unquoted(file);
      if (!IsRelativePath(path) && op.find('<') != std::string::npos && FindEntry(path) == nullptr)
        return kRedirectionFailed;
      const std::size_t slash = path.find_last_of('\\');
      if (!IsRelativePath(path) && op.find('>') != std::string::npos &&
          slash != std::string::npos && slash > 2 && FindEntry(path.substr(0, slash)) == nullptr)
        return kRedirectionFailed;
    }
    if (std::exchange(batch, false)) {
      // A bare name (a command of a folder whose name holds '%', started
      // from that folder) is the current folder's file.
      const bool bare =
          text::mbcs::FindLastOf(locale.codePage, info.file, "\\/:") == text::mbcs::npos;
      const std::string path = bare ? files.currentDirectory + "\\" + info.file : info.file;
      const auto known = batchExitCodes_.find(text::mbcs::FoldAscii(path));
      return known == batchExitCodes_.end() ? 0 : known->second;
    }
    if (command.words.empty())
      return kCommandNotFound;
    if (text::mbcs::FoldAscii(Unquoted(command.words.front())) == "exit")
      return ExitCommandCode(command.words);
    return CmdCommandExitCode(command.words.front());
  });
}

std::uint32_t HostMachine::CmdCommandExitCode(const std::string& word) {
  const std::string name = Unquoted(word);
  if (platform::IsCmdInternalCommand(name) || IsWindowsProgram(name))
    return 0;
  // A full path outside the package is taken to be there, as any command's.
  if (!IsRelativePath(name) &&
      (FindEntry(name) != nullptr || (!InFolder(name, moduleDirectory_) && !IsAbsent(name))))
    return 0;
  return kCommandNotFound;
}

bool HostMachine::IsAbsent(const std::string& path) const {
  return std::any_of(absent_.begin(), absent_.end(),
                     [&path](const std::string& file) { return SameName(path, file); });
}

std::string HostMachine::AnsiText(const std::string& utf8) const {
  return text::Utf8ToAnsiText(codePage_, utf8).bytes;
}

bool HostMachine::HoldsExactly(const std::string& utf8) const {
  return text::Utf8ToAnsiText(codePage_, utf8).exact;
}

std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> HostMachine::Messages()
    const {
  std::vector<std::pair<std::pair<std::uint16_t, std::uint32_t>, std::string>> messages;
  const auto add = [&messages](const auto& table) {
    for (const run::StringTableEntry& entry : table) {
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
  for (const std::string& text : calls.Each<model::arg::MessageBoxA::text>()) {
    std::string utf8 = text;
    const auto find = [&](const auto& table) {
      for (const run::StringTableEntry& entry : table) {
        if (text == entry.japaneseCp932 || text == AnsiText(entry.japanese))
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

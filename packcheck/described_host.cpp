/*
 * Answers each platform call from a described package folder and host, so that a program's logic
 * can run without touching a real Windows. The constructor fixes the code page first and then
 * converts the uninstall values with it. From there on, paths go through InPackage to the package
 * folder, and settings, registry values and string table texts come back as bytes of that code
 * page. Searches and message boxes are the calls that leave state behind: a search keeps its
 * remaining matches until it is closed, and shown texts are collected for ShownMessages to turn
 * back into UTF-8. Calls that would change files or keys report success and store nothing.
 */
#include "packcheck/described_host.h"

#include "packcheck/program_messages.h"

#include <algorithm>

#include "common/uninstall_key.h"
#include "common/win_constants.h"
#include "packcheck/code_page_repertoire.h"
#include "packcheck/locale_table.h"
#include "packcheck/text_encoding.h"

namespace packcheck {
namespace {

// The handle values only have to be told apart. RegQueryValueExA compares against kUninstallKey,
// so a key from RegCreateKeyExA, which carries kOtherKey, never yields the uninstall values.
constexpr std::uintptr_t kUninstallKey = 1;
constexpr std::uintptr_t kOtherKey = 2;
constexpr std::uintptr_t kProcess = 3;
constexpr char kProgramData[] = "C:\\ProgramData";
constexpr std::uint32_t kErrorInvalidHandle = win::kErrorInvalidHandle;

common::WinError Failure(std::uint32_t code) {
  return common::WinError{code};
}

// Matches recursively, one byte of the pattern at a time. For "*.sys" against "a.sys" the star
// first takes nothing and fails on '.' against 'a', then takes one byte, and the rest matches. An
// empty pattern matches only an empty name.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern.empty())
    return name.empty();
  if (pattern[0] == '*') {
    // The bound includes name.size(), so a star can also swallow the whole rest. Without that last
    // round a trailing star would match nothing.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (WildcardMatch(pattern.substr(1), name.substr(skip)))
        return true;
    }
    return false;
  }
  if (name.empty())
    return false;
  if (pattern[0] != '?' && !SameName(pattern.substr(0, 1), name.substr(0, 1)))
    return false;
  return WildcardMatch(pattern.substr(1), name.substr(1));
}

// The rank of each double-byte character of code page 932 among them, as
// (lead, trail) bytes: distinct for distinct characters, and the lengths
// and lead bytes a scan of the text sees are those of the real bytes.
std::string Cp932Pair(char32_t c) {
  // Built once, on the first call, by counting upwards, which leaves it sorted as lower_bound
  // needs. The range U+FF61 to U+FF9F is left out because AnsiText writes those characters as
  // single bytes.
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
  // The two lead ranges give 31 + 29 = 60 bytes and the trails below give 188, enough for 11280
  // distinct pairs before the remainder on the lead would wrap round.
  for (unsigned b = 0x81; b <= 0x9F; ++b)
    leads.push_back(static_cast<unsigned char>(b));
  for (unsigned b = 0xE0; b <= 0xFC; ++b)
    leads.push_back(static_cast<unsigned char>(b));
  std::vector<unsigned char> trails;
  for (unsigned b = 0x40; b <= 0xFC; ++b) {
    // 0x7F is skipped as it is no trail byte in this code page. The trails do include 0x5C, the
    // backslash, as real ones do: rank 28 gives 0x81 0x5C, so a scan that ignores lead bytes
    // stumbles here too.
    if (b != 0x7F)
      trails.push_back(static_cast<unsigned char>(b));
  }
  std::string pair;
  // Rank 0 gives 0x81 0x40. Rank 200 gives lead index 200 / 188 = 1 and trail index 12, so 0x82
  // 0x4C.
  pair += static_cast<char>(leads[(rank / trails.size()) % leads.size()]);
  pair += static_cast<char>(trails[rank % trails.size()]);
  return pair;
}

}  // namespace

DescribedHost::DescribedHost(const HostDescription& host, const PackageFolder& folder,
                             std::string programName)
    : host_(host), folder_(folder), programName_(std::move(programName)) {
  // The code page has to be settled before the first AnsiText call below, which reads it. A locale
  // that the table does not hold falls back to 1252.
  const KnownLocale* locale = FindLocale(host_.locale);
  codePage_ = locale ? locale->ansiCodePage : 1252;
  // A version or feature the author left out gets no entry at all, so a query for it fails as for
  // a missing value and does not return an empty text.
  if (host_.version)
    uninstallValues_["DisplayVersion"] = AnsiText(*host_.version);
  if (host_.feature)
    uninstallValues_["InstallFeature"] = AnsiText(*host_.feature);
  uninstallValues_["InstallLocation"] = AnsiText(host_.installFolder);
  uninstallValues_["InstallPath0"] = AnsiText(host_.installFolder);
}

// Works one code point at a time, with NextCodePoint moving pos forward. ASCII passes through in
// every code page, even one whose repertoire is unknown; there, everything else becomes '?'.
std::string DescribedHost::AnsiText(const std::string& utf8) const {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextCodePoint(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (!CodePageHolds(codePage_, c) || !KnowsCodePage(codePage_)) {
      out += '?';
    } else if (codePage_ == 932) {
      // Half-width katakana take one byte from 0xA1 to 0xDF: U+FF71 is 0x10 past U+FF61 and
      // becomes 0xB1. All other held characters take two bytes.
      out += (c >= 0xFF61 && c <= 0xFF9F) ? std::string(1, static_cast<char>(c - 0xFF61 + 0xA1))
                                          : Cp932Pair(c);
    } else {
      // One byte for each character, so that lengths and buffer limits come out right: its own
      // value up to U+00FF, and 0x80 for anything above.
      out += c <= 0xFF ? static_cast<char>(c) : '\x80';
    }
  }
  return out;
}

// The prefix includes the trailing backslash, so "C:\Package" alone counts as outside, while
// "C:\Package\" gives an empty string, which stands for the package folder itself. Relative paths
// lack the prefix and give nothing.
std::optional<std::string> DescribedHost::InPackage(const std::string& path) const {
  const std::string prefix = kModuleDirectory;
  if (path.size() < prefix.size() || !SameName(path.substr(0, prefix.size()), prefix))
    return std::nullopt;
  return path.substr(prefix.size());
}

// The program's name alone, so the run is one without arguments.
std::string DescribedHost::GetCommandLineA() {
  return programName_;
}
common::ModuleHandle DescribedHost::GetModuleHandleA() {
  return common::ModuleHandle{0x400000};
}
common::ErrorOr<std::string> DescribedHost::GetModuleFileNameA(std::uint32_t bufferChars) {
  const std::string path = std::string(kModuleDirectory) + programName_;
  // One more byte is needed for the terminating null. "C:\Package\Ambrel.exe" has 21 characters
  // and needs a buffer of 22; a smaller one fails here and is not given a shortened path.
  if (path.size() + 1 > bufferChars)
    return Failure(win::kErrorInsufficientBuffer);
  return path;
}
common::ErrorOr<std::string> DescribedHost::GetModuleFileNameNoBestFit(std::uint32_t bufferChars) {
  return GetModuleFileNameA(bufferChars);
}
void DescribedHost::WriteStdout(const std::string&) {}
void DescribedHost::WriteStderr(const std::string&) {}
// The prediction is of a run on someone's screen.
common::WindowStationHandle DescribedHost::GetProcessWindowStation() {
  return common::WindowStationHandle{1};
}
common::ErrorOr<std::uint32_t> DescribedHost::GetUserObjectInformationA(
    common::WindowStationHandle) {
  return win::kWsfVisible;
}
std::uint16_t DescribedHost::GetThreadUILanguage() {
  // Only the exact Japanese locale gets Japanese texts; every other host sees English ones.
  return host_.locale == win::kLangJapanese ? win::kLangJapanese : win::kLangEnglishUs;
}
// The program's own string table, in the host's code page.
common::ErrorOr<std::string> DescribedHost::LoadStringA(common::ModuleHandle, std::uint32_t id,
                                                        std::uint16_t language) {
  const bool japanese = language == win::kLangJapanese;
  // The name is compared exactly, case included. Any program not called "Ambrel.exe" has the one
  // message kCorvennaHostMissingId and no other.
  const std::string text = programName_ == "Ambrel.exe"   ? AmbrelMessage(id, japanese)
                           : id == kCorvennaHostMissingId ? CorvennaHostMissingMessage(japanese)
                                                          : std::string();
  // An empty text means that the id is not in the table, and it must become an error so that the
  // program takes its own path for a missing string.
  if (text.empty())
    return Failure(win::kErrorResourceNameNotFound);
  return AnsiText(text);
}
common::ErrorOr<int> DescribedHost::MessageBoxA(common::WindowHandle, const std::string& text,
                                                const std::string&, std::uint32_t) {
  // The text is kept as the bytes the program passed. The box is answered at once with 1, so
  // nothing waits for a person.
  shown_.push_back(text);
  return 1;
}
// AnsiText loses information and cannot be run backwards, so each known message is converted
// forwards and compared with the bytes shown. This recovers even characters that had turned into
// '?'.
std::vector<std::string> DescribedHost::ShownMessages() const {
  // Each text back in UTF-8: the string table's by the bytes it gave, the
  // fixed texts are ASCII.
  std::vector<std::string> table;
  for (const bool japanese : {false, true}) {
    // Only ids 100 to 109 are looked up. A message with an id outside this range would keep its
    // code page bytes in the result, so the range has to grow with the string table.
    for (std::uint32_t id = 100; id < 110; ++id) {
      table.push_back(programName_ == "Ambrel.exe"   ? AmbrelMessage(id, japanese)
                      : id == kCorvennaHostMissingId ? CorvennaHostMissingMessage(japanese)
                                                     : std::string());
    }
  }
  std::vector<std::string> shown;
  for (const std::string& text : shown_) {
    std::string utf8 = text;
    for (const std::string& entry : table) {
      // The search does not stop at a match. If several entries convert to the same bytes, the
      // last one wins: Japanese over English, and within a language the higher id.
      if (!entry.empty() && AnsiText(entry) == text)
        utf8 = entry;
    }
    shown.push_back(utf8);
  }
  return shown;
}
common::ErrorOr<std::string> DescribedHost::GetConsoleTitleA(std::uint32_t) {
  return Failure(kErrorInvalidHandle);
}
common::Status DescribedHost::SetConsoleTitleA(const std::string&) {
  return common::Success();
}
common::ErrorOr<std::uint32_t> DescribedHost::GetConsoleProcessList() {
  return Failure(kErrorInvalidHandle);
}
common::WindowHandle DescribedHost::FindWindowA(const std::optional<std::string>&,
                                                const std::string&) {
  return common::WindowHandle{};
}
bool DescribedHost::ShowWindow(common::WindowHandle, int) {
  return false;
}
// Time stands still: the count is 0 at every call and Sleep returns at once, so a wait that
// measures elapsed ticks sees none pass.
std::uint32_t DescribedHost::GetTickCount() {
  return 0;
}
std::uint32_t DescribedHost::GetCurrentProcessId() {
  return 1;
}
void DescribedHost::Sleep(std::uint32_t) {}

std::uint32_t DescribedHost::GetSystemDefaultLCID() {
  return host_.locale;
}
common::CodePage DescribedHost::GetAnsiCodePage() {
  // Has to agree with AnsiText, which writes double-byte pairs for 932 and no other code page.
  return codePage_ == 932 ? common::CodePage::ShiftJis() : common::CodePage::SingleByte(codePage_);
}

std::string DescribedHost::GetPrivateProfileStringA(const std::string& section,
                                                    const std::string& key,
                                                    const std::string& defaultValue,
                                                    std::uint32_t bufferSize,
                                                    const std::string& path) {
  // The default stays in place when the path is outside the package, the file is not found or does
  // not load, or the key is missing.
  std::string value = defaultValue;
  const std::optional<std::string> relative = InPackage(path);
  const std::optional<std::string> found = relative ? folder_.Find(*relative) : std::nullopt;
  // A slash in the found name means that the file lies in a sub-folder. Only settings files
  // directly in the package folder are read.
  if (found && found->find('/') == std::string::npos) {
    if (const std::optional<IniFile> ini = IniFile::Load(folder_.PathOf(*found).string())) {
      // UTF-8 text is converted to the host's code page; any other file already holds the bytes
      // the program would see.
      if (const std::optional<std::string> read = ini->ProfileString(section, key))
        value = ini->textIsUtf8() ? AnsiText(*read) : *read;
    }
  }
  // Must come before the cut below, where 0 - 1 would wrap round to a huge length and let the
  // whole value through.
  if (bufferSize == 0)
    return std::string();
  // One byte is reserved for the terminating null: a buffer of 4 turns "abcdef" into "abc". The
  // cut counts bytes, so it can split a double-byte character. A default is cut in the same way.
  return value.substr(0, bufferSize - 1);
}

common::ErrorOr<common::UniqueRegKey> DescribedHost::RegOpenKeyExA(common::RegRoot,
                                                                   const std::string& subKey,
                                                                   std::uint32_t, std::uint32_t) {
  // The uninstall entry is the only key that can be opened, and only on a host described as
  // installed. The root and the access rights asked for play no part.
  if (!host_.installed || !SameName(subKey, common::ProductUninstallKey(host_.productCode)))
    return Failure(win::kErrorFileNotFound);
  return common::UniqueRegKey(*this, common::RegKeyHandle{kUninstallKey});
}

// The described values are texts of the code page already.
common::ErrorOr<common::RegValueInfo> DescribedHost::RegQueryValueExNoBestFit(
    common::RegKeyHandle key, const std::string& valueName, bool wantType, unsigned char* data,
    std::uint32_t dataSize) {
  return RegQueryValueExA(key, valueName, wantType, data, dataSize);
}
common::ErrorOr<common::RegValueInfo> DescribedHost::RegQueryValueExA(common::RegKeyHandle key,
                                                                      const std::string& valueName,
                                                                      bool, unsigned char* data,
                                                                      std::uint32_t dataSize) {
  if (key != common::RegKeyHandle{kUninstallKey})
    return Failure(win::kErrorFileNotFound);
  // Value names are looked up exactly as spelled, case included.
  const auto value = uninstallValues_.find(valueName);
  if (value == uninstallValues_.end())
    return Failure(win::kErrorFileNotFound);
  // The size counts the terminating null: "1.2" is reported as 4 bytes. A null data pointer asks
  // for just this size, so the caller can allocate and call again.
  const std::uint32_t size = static_cast<std::uint32_t>(value->second.size() + 1);
  if (data == nullptr)
    return common::RegValueInfo{win::kRegSz, size};
  // Checked before anything is written, so a buffer that is too small stays untouched.
  if (dataSize < size)
    return Failure(win::kErrorMoreData);
  std::copy(value->second.begin(), value->second.end(), data);
  data[size - 1] = 0;
  return common::RegValueInfo{win::kRegSz, size};
}

common::Status DescribedHost::RegCloseKey(common::RegKeyHandle) {
  return common::Success();
}
common::ErrorOr<common::UniqueRegKey> DescribedHost::RegCreateKeyExA(common::RegRoot,
                                                                     const std::string&,
                                                                     std::uint32_t, std::uint32_t) {
  return common::UniqueRegKey(*this, common::RegKeyHandle{kOtherKey});
}
common::Status DescribedHost::RegSetKeySecurity(common::RegKeyHandle, std::uint32_t,
                                                const common::DaclSecurityDescriptor&) {
  return common::Success();
}

common::ErrorOr<common::FindFirstResult> DescribedHost::FindFirstFileA(const std::string& pattern) {
  // Keeps the last backslash with the folder. Without any backslash, npos + 1 is 0, the folder is
  // empty, and the search fails below as outside the package.
  std::string folder = pattern.substr(0, pattern.find_last_of('\\') + 1);
  const std::string mask = pattern.substr(folder.size());
  while (folder.size() > 1 && folder[folder.size() - 2] == '\\')
    folder.pop_back();  // a doubled separator reads as one
  const std::optional<std::string> relative = InPackage(folder);
  if (!relative)
    return Failure(win::kErrorPathNotFound);
  std::string inside = *relative;
  while (!inside.empty() && inside.back() == '\\')
    inside.pop_back();
  // An empty rest is the package folder itself, which needs no lookup.
  const std::optional<std::string> found = inside.empty() ? std::string() : folder_.Find(inside);
  if (!found)
    return Failure(win::kErrorPathNotFound);
  std::vector<common::FindData> matches;
  // All matches are gathered now, so later FindNextFileA calls walk a fixed list.
  for (const FolderEntry& entry : folder_.List(*found)) {
    if (!WildcardMatch(mask, entry.name))
      continue;
    common::FindData data;
    data.fileName = AnsiText(entry.name);
    data.attributes = entry.isFolder ? win::kFileAttributeDirectory : win::kFileAttributeArchive;
    matches.push_back(std::move(data));
  }
  if (matches.empty())
    return Failure(win::kErrorFileNotFound);
  const std::uintptr_t handle = nextHandle_++;
  // The first match goes into the result before the erase below removes it from the list. With
  // matches a, b and c, the caller gets a, and b and c wait under the handle.
  common::FindFirstResult first{common::UniqueFind(*this, common::FindHandle{handle}),
                                matches.front()};
  matches.erase(matches.begin());
  searches_[handle] = std::move(matches);
  return first;
}

common::ErrorOr<common::FindData> DescribedHost::FindNextFileA(common::FindHandle search) {
  auto found = searches_.find(static_cast<std::uintptr_t>(search));
  // A closed or unknown handle and a finished search give the same answer, so a search loop simply
  // ends.
  if (found == searches_.end() || found->second.empty())
    return Failure(win::kErrorNoMoreFiles);
  common::FindData data = found->second.front();
  found->second.erase(found->second.begin());
  return data;
}

common::Status DescribedHost::FindClose(common::FindHandle search) {
  searches_.erase(static_cast<std::uintptr_t>(search));
  return common::Success();
}

// A path outside the package never exists here, although ShellExecuteExA takes such a file to be
// there.
bool DescribedHost::PathFileExistsA(const std::string& path) {
  const std::optional<std::string> relative = InPackage(path);
  return relative && folder_.Find(*relative).has_value();
}

bool DescribedHost::PathIsRelativeA(const std::string& path) {
  // An empty path counts as relative, and "C:file" as absolute because only the colon is looked
  // at.
  return !(!path.empty() && path[0] == '\\') && !(path.size() >= 2 && path[1] == ':');
}

// Nothing is recorded, so PathFileExistsA does not find the destination afterwards unless the
// package already holds it.
common::Status DescribedHost::CopyFileA(const std::string&, const std::string&, bool) {
  return common::Success();
}
common::ErrorOr<common::UniqueKernelHandle> DescribedHost::CreateFileA(const std::string&,
                                                                       std::uint32_t, std::uint32_t,
                                                                       std::uint32_t,
                                                                       std::uint32_t) {
  return Failure(win::kErrorFileNotFound);
}
common::ErrorOr<common::FileInformation> DescribedHost::GetFileInformationByHandle(
    common::KernelHandle) {
  return Failure(kErrorInvalidHandle);
}
common::ErrorOr<std::uint32_t> DescribedHost::ReadFile(common::KernelHandle, unsigned char*,
                                                       std::uint32_t) {
  return Failure(kErrorInvalidHandle);
}
common::ErrorOr<std::uint64_t> DescribedHost::GetFileTime(common::KernelHandle) {
  return Failure(kErrorInvalidHandle);
}
common::ErrorOr<std::uint32_t> DescribedHost::GetFileAttributesA(const std::string&) {
  return Failure(win::kErrorFileNotFound);
}
common::ErrorOr<common::FileAttributeData> DescribedHost::GetFileAttributesExA(const std::string&) {
  return Failure(win::kErrorFileNotFound);
}
common::Status DescribedHost::SetFileAttributesA(const std::string&, std::uint32_t) {
  return common::Success();
}
common::Status DescribedHost::MoveFileExA(const std::string&, const std::string&, std::uint32_t) {
  return common::Success();
}
common::Status DescribedHost::DeleteFileA(const std::string&) {
  return common::Success();
}
common::Status DescribedHost::_access(const std::string&, int) {
  return Failure(win::kErrorFileNotFound);
}
common::Status DescribedHost::_mkdir(const std::string&) {
  return common::Success();
}
common::ErrorOr<std::string> DescribedHost::SHGetSpecialFolderPathA(int, bool) {
  // The same folder for every csidl. It lies outside the package.
  return std::string(kProgramData);
}

common::ErrorOr<common::UniqueKernelHandle> DescribedHost::ShellExecuteExA(
    const common::ShellExecuteInfo& info) {
  // Files in the package are there or not; anything elsewhere is taken to exist.
  const std::optional<std::string> relative = InPackage(info.file);
  if (relative && !folder_.Find(*relative))
    return Failure(win::kErrorFileNotFound);
  return common::UniqueKernelHandle(*this, common::KernelHandle{kProcess});
}
std::uint32_t DescribedHost::WaitForSingleObject(common::KernelHandle, std::uint32_t) {
  // The wait succeeds at once whatever the timeout, so no run takes the path for a command that is
  // still going.
  return win::kWaitObject0;
}
common::ErrorOr<std::uint32_t> DescribedHost::GetExitCodeProcess(common::KernelHandle) {
  return 0u;
}
common::Status DescribedHost::CloseHandle(common::KernelHandle) {
  return common::Success();
}
common::ErrorOr<common::ProcessHandles> DescribedHost::CreateProcessA(const std::string&, bool,
                                                                      std::uint32_t,
                                                                      const common::StartupInfo&) {
  return common::ProcessHandles{common::UniqueKernelHandle(*this, common::KernelHandle{kProcess}),
                                common::UniqueKernelHandle(*this, common::KernelHandle{kProcess})};
}
std::optional<common::WindowMessage> DescribedHost::PeekMessageA(common::WindowHandle,
                                                                 std::uint32_t, std::uint32_t,
                                                                 std::uint32_t) {
  return std::nullopt;
}
std::intptr_t DescribedHost::DispatchMessageA(const common::WindowMessage&) {
  return 0;
}
common::LocalTime DescribedHost::GetLocalTime() {
  return common::LocalTime{};
}
common::ErrorOr<std::string> DescribedHost::FormatMessageA(std::uint32_t) {
  return Failure(win::kErrorResourceNameNotFound);
}
common::ErrorOr<std::string> DescribedHost::AnsiToUtf8(const std::string& text) {
  return text;
}
common::Status DescribedHost::WriteFile(common::KernelHandle, const std::string&) {
  return Failure(kErrorInvalidHandle);
}
common::Status DescribedHost::LockFileEx(common::KernelHandle, std::uint64_t, std::uint64_t) {
  return Failure(kErrorInvalidHandle);
}
common::Status DescribedHost::UnlockFileEx(common::KernelHandle, std::uint64_t, std::uint64_t) {
  return Failure(kErrorInvalidHandle);
}

}  // namespace packcheck

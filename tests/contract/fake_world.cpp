// The contract tests' world in the in-memory fake: every set-up step is a
// change of the fake's state.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/world.h"
#include "tests/unit/fake_platform.h"

namespace contract {
namespace {

// Each method reads or changes the one FakePlatform that os() hands out, so a set-up step shows in
// the very next platform call.
class FakeWorld final : public World {
 public:
  FakeWorld() {
    // The Windows the suite runs on under Wine: Japanese, all users' data
    // in C:\ProgramData.
    os_.locale.codePage = text::CodePage::ShiftJis();
    os_.locale.systemLcid = 1041;
    os_.ui.threadUiLanguage = 1041;
    // The string table the Win32 build carries (contract_strings.rc).
    os_.ui.AddString(1033, 7001, "Contract text");
    // 7002 has no entry for 1041, so a lookup in Japanese meets a string that exists in English
    // alone.
    os_.ui.AddString(1033, 7002, "English only");
    // Shift-JIS bytes, to match the code page set above. The second byte, 0x5C, is also the ASCII
    // backslash.
    os_.ui.AddString(1041, 7001, "\x95\x5C\x82\xCC\x95\xB6");
    os_.AddFolder("C:\\ProgramData");
    os_.startup.moduleFileName = "C:\\tests\\contract_tests.exe";
    os_.AddFolder(kFolder);
  }

  platform::Platform& os() override { return os_; }
  text::CodePage codePage() override { return os_.locale.codePage; }

  // Ends in a backslash so that a bare name can be appended: "f.sys" gives C:\contract\f.sys.
  std::string Folder() override { return std::string(kFolder) + "\\"; }
  void MakeFile(const std::string& path, const std::string& bytes) override {
    os_.AddFile(path, bytes);
  }
  void MakeFolder(const std::string& path) override { os_.AddFolder(path); }
  // The entry is filed under its code-page spelling, and unicodeName holds the real name in UTF-8.
  // The literal is split because the "da" of "data" would otherwise be read as more digits of the
  // hex escape. The folder is joined as it stands and has to bring its own backslash.
  void MakeFileNotInCodePage(const std::string& folder) override {
    // Best fit makes A-macron an "A"; the hangul syllable has none.
    os_.AddFile(folder + "A?data.txt", "odd").unicodeName =
        "\xC4\x80\xED\x95\x9C"
        "data.txt";
  }
  void SetAttributes(const std::string& path, std::uint32_t attributes) override {
    Entry(path).attributes = attributes;
  }
  void SetLastWriteTime(const std::string& path, std::uint64_t fileTime) override {
    Entry(path).lastWriteTime = fileTime;
  }
  std::string ReadFile(const std::string& path) override { return Entry(path).content; }
  void HoldOpen(const std::string& path, std::uint32_t access, std::uint32_t share) override {
    os_.HoldOpen(path, access, share);
  }
  // This answer and the next are constants, so the tests that ask them are not skipped in the
  // fake.
  bool RefusesWritesToReadOnly() override { return true; }
  bool FollowsTheDocumentationWhereWineDiffers() override { return true; }

  // The exit code is part of the name, so programs with different codes can stand side by side.
  std::string MakeProgram(std::uint32_t exitCode) override {
    std::string path = Folder() + "exit-" + std::to_string(exitCode) + ".exe";
    os_.AddFile(path, "MZ");
    os_.AddProgram(path, exitCode);
    return path;
  }

  void MakeBatchFile(const std::string& path, std::uint32_t exitCode) override {
    os_.AddFile(path, "@exit " + std::to_string(exitCode) + "\r\n");
    os_.AddProgram(path, exitCode);
  }

  std::string Key() override { return "SOFTWARE\\TarnwickContract\\Test"; }
  void MakeKey(const std::string& subKey) override { os_.registry.AddKey(subKey); }
  void SetRawValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                   const std::string& bytes) override {
    os_.registry.SetValue(subKey, name, type, bytes);
  }
  void SetTextNotInCodePage(const std::string& subKey, const std::string& name) override {
    os_.registry.SetStringNotInCodePage(subKey, name, "C:\\TarnwickA?");
  }
  void DenyAllAccess(const std::string& subKey) override {
    os_.registry.AddKey(subKey).grantedAccess = 0;
  }
  bool DenySubKeys(const std::string& subKey) override {
    fake::RegKey& key = os_.registry.AddKey(subKey);
    key.refuseSubKeys = true;
    key.newAccessListAllowsSubKeys = false;
    return true;
  }

  // The reference sees what write() appends, and the size taken beforehand cuts off earlier
  // output: with 10 bytes there and 5 written, the last 5 come back. A stream other than 1 means
  // stderr.
  std::string Captured(int stream, const std::function<void()>& write) override {
    const std::string& bytes = stream == 1 ? os_.startup.stdoutBytes : os_.startup.stderrBytes;
    const std::size_t before = bytes.size();
    write();
    return bytes.substr(before);
  }

  bool AttachConsole(const std::string& title) override {
    os_.console.title = title;
    return true;
  }
  void DetachConsole() override { os_.console.title.reset(); }

 private:
  static constexpr const char* kFolder = "C:\\contract";

  // The entry has to exist: a mistyped path in a test throws instead of passing unnoticed. The
  // reference leads into the fake's own state, so assigning through it is the change.
  fake::FileEntry& Entry(const std::string& path) {
    fake::FileEntry* entry = os_.FindEntry(path);
    if (entry == nullptr)
      throw std::invalid_argument("no file " + path);
    return *entry;
  }

  fake::FakePlatform os_;
};

}  // namespace

// Ownership passes to the fixture, which asks for a world in SetUp and destroys it in TearDown.
std::unique_ptr<World> MakeWorld() {
  return std::make_unique<FakeWorld>();
}

}  // namespace contract

// What a contract test sets up around the platform before it calls it.
//
// The same tests run against the in-memory fake and against the real
// Windows calls. Each World builds the situation its own way: the fake by
// filling its state, Windows with real files in a temporary folder, real
// registry keys and real handles. The tests use only this and the Platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "text/mbcs_text.h"

namespace contract {

class World {
 public:
  virtual ~World() = default;

  virtual platform::Platform& os() = 0;
  // The system's ANSI code page, as the platform reports it.
  virtual text::CodePage codePage() = 0;

  // Files. A fresh empty folder for this test, with a trailing backslash;
  // it and all in it are gone at the end of the test.
  virtual std::string Folder() = 0;
  virtual void MakeFile(const std::string& path, const std::string& bytes) = 0;
  virtual void MakeFolder(const std::string& path) = 0;
  virtual void SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual void SetLastWriteTime(const std::string& path, std::uint64_t fileTime) = 0;
  virtual std::string ReadFile(const std::string& path) = 0;
  // Another handle holds the file open with that access and share mode
  // until the end of the test.
  virtual void HoldOpen(const std::string& path, std::uint32_t access, std::uint32_t share) = 0;
  // A file in `folder` (with its trailing backslash) named A-macron, a
  // hangul syllable and "data.txt": neither code page 1252 nor 932 holds
  // the first two exactly.
  virtual void MakeFileNotInCodePage(const std::string& folder) = 0;
  // Whether a write to a read-only file is refused. Wine run as root
  // ignores the attribute, as the Unix root user may write anything.
  virtual bool RefusesWritesToReadOnly() = 0;
  // Whether the platform follows Microsoft's documentation where Wine is
  // known to differ: true for the model and for Windows itself, false under
  // Wine, where a case held to the documentation only is skipped.
  virtual bool FollowsTheDocumentationWhereWineDiffers() = 0;

  // Processes. A program in the test's folder that ends at once with this
  // exit code; its path.
  virtual std::string MakeProgram(std::uint32_t exitCode) = 0;
  // A batch file that ends with `exit <exitCode>`, at that path.
  virtual void MakeBatchFile(const std::string& path, std::uint32_t exitCode) = 0;

  // Registry, below HKEY_LOCAL_MACHINE. A fresh key for this test, deleted
  // with all below it at the end of the test.
  virtual std::string Key() = 0;
  virtual void MakeKey(const std::string& subKey) = 0;
  // The value holds exactly these bytes: a text without its NUL stays so.
  virtual void SetRawValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                           const std::string& bytes) = 0;
  // A REG_SZ written in UTF-16: "C:\\Tarnwick" followed by A-macron and a
  // hangul syllable, which neither code page 1252 nor 932 holds exactly.
  virtual void SetTextNotInCodePage(const std::string& subKey, const std::string& name) = 0;
  // The key's access list grants nobody anything.
  virtual void DenyAllAccess(const std::string& subKey) = 0;
  // The key's access list grants everyone reading only, so that no sub-key
  // can be made below it. False where the creation of a sub-key is not
  // checked against it: Wine checks an access list only when a key is opened.
  virtual bool DenySubKeys(const std::string& subKey) = 0;

  // What the platform writes to standard output (stream 1) or standard
  // error (2) while `write` runs, byte for byte.
  virtual std::string Captured(int stream, const std::function<void()>& write) = 0;

  // Console. False where no console can be had; the test then says why.
  virtual bool AttachConsole(const std::string& title) = 0;
  virtual void DetachConsole() = 0;
};

// The world of the platform this test program is built for.
std::unique_ptr<World> MakeWorld();

}  // namespace contract

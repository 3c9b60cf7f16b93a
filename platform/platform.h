// The seam between the setup logic and Windows.
//
// Each operation stands for one Win32 call, with the same meaning and the
// arguments that matter; the calls are listed, each with its meaning, in
// platform/platform_calls.def. Win32Platform is the real implementation;
// the tests use the in-memory model, which records its calls and fails on
// demand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_or.h"
#include "platform/unique_handle.h"
#include "text/mbcs_text.h"

namespace platform {

// Predefined registry roots, with the values Windows gives them.
enum class RegRoot : std::uint32_t {
  kLocalMachine = 0x80000002u,
};

// What RegQueryValueExA reports: the value's type (when asked for) and the
// size in bytes (the size needed, or the size written).
struct RegValueInfo {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
};

// The parts of WIN32_FIND_DATAA that a folder walk uses.
struct FindData {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
  std::string fileName;
  // False only from a listing without best fit: the UTF-16 name holds a
  // character the code page cannot hold, and fileName has "?" in its place.
  // Such a name is nobody's: it is never to be used.
  bool nameHeldExactly = true;
};

struct FindFirstResult {
  UniqueFind search;
  FindData data;
};

// The parts of WIN32_FILE_ATTRIBUTE_DATA that a copy decision uses.
struct FileAttributeData {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint64_t size = 0;
};

// The parts of BY_HANDLE_FILE_INFORMATION that sameness tests use.
struct FileInformation {
  std::uint32_t attributes = 0;
  std::uint64_t lastWriteTime = 0;  // all eight bytes of the FILETIME
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  std::uint32_t numberOfLinks = 1;  // the names the file's data has (hard links)
};

// SHELLEXECUTEINFOA as the logic fills it: no owner window, no class, no
// id list. No `directory` stands for a null lpDirectory.
struct ShellExecuteInfo {
  std::uint32_t mask = 0;
  std::string verb;
  std::string file;
  std::string parameters;
  std::optional<std::string> directory;
  int show = 0;
};

// STARTUPINFOA as the updater start fills it; every other field is zero.
struct StartupInfo {
  std::uint32_t flags = 0;
  std::uint16_t showWindow = 0;
};

struct ProcessHandles {
  UniqueKernelHandle process;
  UniqueKernelHandle thread;
};

// SYSTEMTIME: a moment of the local time.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// A queued window message, handed back unchanged to DispatchMessageA.
struct WindowMessage {
  std::uintptr_t window = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A security identifier by its authority and sub-authorities.
struct SidSpec {
  std::array<std::uint8_t, 6> authority{};
  std::vector<std::uint32_t> subAuthorities;
};

struct AccessAllowedEntry {
  SidSpec trustee;
  std::uint32_t mask = 0;
  std::uint8_t flags = 0;
};

// An absolute security descriptor that carries only an access list.
struct DaclSecurityDescriptor {
  std::uint32_t descriptorRevision = 0;
  bool daclPresent = false;
  bool daclDefaulted = false;
  std::uint8_t aclRevision = 0;
  std::uint32_t aclSize = 0;
  std::vector<AccessAllowedEntry> entries;
};

// The calls the setup logic makes, one virtual function each; their
// meaning is written beside each of them in platform_calls.def.
class Platform {
 public:
  virtual ~Platform() = default;

#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  virtual result name parameters = 0;
#include "platform/platform_calls.def"
};

// A failed close leaves nothing to do.
inline void RegKeyTraits::Close(Platform& os, Value value) {
  (void)os.RegCloseKey(value);
}
inline void FindTraits::Close(Platform& os, Value value) {
  (void)os.FindClose(value);
}
inline void KernelTraits::Close(Platform& os, Value value) {
  (void)os.CloseHandle(value);
}

}  // namespace platform

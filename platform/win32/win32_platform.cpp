// The only file that includes windows.h: each operation forwards to the Win32
// call of the same name and turns its outputs into return values.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // Vista: the oldest system the programs list
#endif
#include <windows.h>
// The shell headers need windows.h first.
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

// The logic's own copies of the constants must match the system's.
static_assert(win::kKeyRead == KEY_READ);
static_assert(win::kKeyAllAccess == KEY_ALL_ACCESS);
static_assert(win::kWriteDac == WRITE_DAC);
static_assert(win::kRegSz == REG_SZ && win::kRegExpandSz == REG_EXPAND_SZ);
static_assert(win::kRegDword == REG_DWORD && win::kRegMultiSz == REG_MULTI_SZ);
static_assert(win::kErrorSuccess == ERROR_SUCCESS && win::kErrorMoreData == ERROR_MORE_DATA);
static_assert(win::kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(win::kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(win::kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(win::kErrorNoMoreFiles == ERROR_NO_MORE_FILES);
static_assert(win::kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(win::kErrorFileExists == ERROR_FILE_EXISTS);
static_assert(win::kErrorInsufficientBuffer == ERROR_INSUFFICIENT_BUFFER);
static_assert(win::kErrorModNotFound == ERROR_MOD_NOT_FOUND);
static_assert(win::kErrorAlreadyExists == ERROR_ALREADY_EXISTS);
static_assert(win::kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);
static_assert(win::kErrorDirectory == ERROR_DIRECTORY);
static_assert(win::kErrorInvalidName == ERROR_INVALID_NAME);
static_assert(win::kErrorBadExeFormat == ERROR_BAD_EXE_FORMAT);
static_assert(win::kErrorResourceNameNotFound == ERROR_RESOURCE_NAME_NOT_FOUND &&
              win::kErrorResourceLangNotFound == ERROR_RESOURCE_LANG_NOT_FOUND);
static_assert(win::kErrorSuccessRebootRequired == ERROR_SUCCESS_REBOOT_REQUIRED);
static_assert(win::kMbIconError == MB_ICONERROR && win::kMbIconWarning == MB_ICONWARNING);
static_assert(win::kMbIconInformation == MB_ICONINFORMATION && win::kMbIconMask == MB_ICONMASK);
static_assert(win::kMbTypeMask == MB_TYPEMASK);
static_assert(win::kSwHide == SW_HIDE && win::kSwShowNormal == SW_SHOWNORMAL);
static_assert(win::kGenericRead == GENERIC_READ && win::kFileShareRead == FILE_SHARE_READ);
static_assert(win::kGenericWrite == GENERIC_WRITE && win::kFileShareWrite == FILE_SHARE_WRITE);
static_assert(win::kOpenExisting == OPEN_EXISTING && win::kOpenAlways == OPEN_ALWAYS);
static_assert(win::kFileAppendData == FILE_APPEND_DATA);
static_assert(win::kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(win::kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(win::kFileAttributeReadonly == FILE_ATTRIBUTE_READONLY);
static_assert(win::kFileAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(win::kSeeMaskNoCloseProcess == SEE_MASK_NOCLOSEPROCESS);
static_assert(win::kSeeMaskFlagNoUi == SEE_MASK_FLAG_NO_UI);
static_assert(win::kCsidlCommonAppdata == CSIDL_COMMON_APPDATA);
static_assert(win::kInfinite == INFINITE && win::kWaitTimeout == WAIT_TIMEOUT);
static_assert(win::kMaxPath == MAX_PATH);
static_assert(win::kWaitObject0 == WAIT_OBJECT_0 && win::kWaitFailed == WAIT_FAILED);
static_assert(win::kStartfUseShowWindow == STARTF_USESHOWWINDOW && win::kPmRemove == PM_REMOVE);
static_assert(win::kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES);
static_assert(win::kRegOptionNonVolatile == REG_OPTION_NON_VOLATILE);
static_assert(win::kErrorNoUnicodeTranslation == ERROR_NO_UNICODE_TRANSLATION);
static_assert(win::kCreateNew == CREATE_NEW && win::kCreateAlways == CREATE_ALWAYS);
static_assert(win::kFileFlagDeleteOnClose == FILE_FLAG_DELETE_ON_CLOSE);
static_assert(win::kFileAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(win::kFileShareDelete == FILE_SHARE_DELETE);
static_assert(win::kMovefileReplaceExisting == MOVEFILE_REPLACE_EXISTING);
static_assert(win::kErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(win::kErrorMrMidNotFound == ERROR_MR_MID_NOT_FOUND);
static_assert(win::kErrorNotLocked == ERROR_NOT_LOCKED);
static_assert(win::kStillActive == STILL_ACTIVE);
static_assert(win::kErrorInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(win::kErrorSuccessRestartInitiated == ERROR_SUCCESS_REBOOT_INITIATED);
static_assert(win::kRegBinary == REG_BINARY && win::kMbOk == MB_OK);
static_assert(win::kWsfVisible == WSF_VISIBLE);
static_assert(win::kFileAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(win::kLangEnglishUs == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
static_assert(win::kLangJapanese == MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN));
static_assert(win::kPrimaryLangJapanese == LANG_JAPANESE);
static_assert(win::kLcidSpanishTraditional ==
              MAKELCID(MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH), SORT_DEFAULT));
static_assert(win::kLcidSpanishModern ==
              MAKELCID(MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), SORT_DEFAULT));
static_assert(win::kGenericAll == GENERIC_ALL && win::kFileReadData == FILE_READ_DATA);
static_assert(win::kFileWriteData == FILE_WRITE_DATA);
static_assert(win::kFileWriteEa == FILE_WRITE_EA &&
              win::kFileWriteAttributes == FILE_WRITE_ATTRIBUTES);
static_assert(win::kDelete == DELETE && win::kWriteOwner == WRITE_OWNER);
static_assert(win::kTruncateExisting == TRUNCATE_EXISTING);
static_assert(win::kFileFlagBackupSemantics == FILE_FLAG_BACKUP_SEMANTICS);
static_assert(win::kFileFlagOpenReparsePoint == FILE_FLAG_OPEN_REPARSE_POINT);
static_assert(win::kFileAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(win::kSecurityInteractiveRid == SECURITY_INTERACTIVE_RID);
static_assert(win::kSecurityBuiltinDomainRid == SECURITY_BUILTIN_DOMAIN_RID);
static_assert(win::kDomainAliasRidAdmins == DOMAIN_ALIAS_RID_ADMINS);
static_assert(win::kSecurityDescriptorRevision == SECURITY_DESCRIPTOR_REVISION);
static_assert(win::kAclRevision == ACL_REVISION);
static_assert(win::kDaclSecurityInformation == DACL_SECURITY_INFORMATION);
static_assert(win::kAclHeaderSize == sizeof(ACL));
// SidStart is the first part of the trustee's SID, stored inside the entry itself; its offset is
// therefore the size of an entry without its SID.
static_assert(win::kAceFixedSize == offsetof(ACCESS_ALLOWED_ACE, SidStart));
// An authority is six bytes, and the NT authority differs from zero only in the last, so one byte
// is enough to compare.
static_assert(SID_IDENTIFIER_AUTHORITY(SECURITY_NT_AUTHORITY).Value[5] ==
              win::kSecurityNtAuthority);
#if !defined(_WIN64)
// Both structures carry their own size in their first field, and Windows goes by it. These sizes
// hold for 32-bit builds, where pointers take four bytes.
static_assert(sizeof(SHELLEXECUTEINFOA) == 60);
static_assert(sizeof(STARTUPINFOA) == 68);
#endif

constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;
constexpr WORD kStringTableType = 6;  // RT_STRING
constexpr unsigned kStringsPerBlock = 16;

// Null becomes 0, the value that means "none". INVALID_HANDLE_VALUE is not mapped here: a caller
// whose Win32 call can return it must test for it before wrapping, or the owner would take it for
// a real handle.
template <typename Handle>
Handle Wrap(const void* value) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(value));
}
// Native comes first among the parameters so that a call can name it and leave Handle to be
// deduced.
template <typename Native, typename Handle>
Native Unwrap(Handle value) {
  return reinterpret_cast<Native>(static_cast<std::uintptr_t>(value));
}

std::uint64_t FileTime64(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// nameHeldExactly keeps its default of true: the ANSI listing gives no sign of a character that
// was replaced.
FindData FromFindData(const WIN32_FIND_DATAA& data) {
  FindData result;
  result.attributes = data.dwFileAttributes;
  result.lastWriteTime = FileTime64(data.ftLastWriteTime);
  result.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  result.fileName = data.cFileName;
  return result;
}

HKEY RootKey(RegRoot root) {
  // A root added to RegRoot needs its own case here; without one it would leave the switch and
  // open HKEY_LOCAL_MACHINE.
  switch (root) {
    case RegRoot::kLocalMachine:
      break;
  }
  return HKEY_LOCAL_MACHINE;
}

// The reverse of the copy in PeekMessageA. A field added to WindowMessage has to be added in both
// places, or the message would not be dispatched as it was received.
MSG ToMsg(const WindowMessage& message) {
  MSG msg{};
  msg.hwnd = reinterpret_cast<HWND>(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = message.time;
  msg.pt.x = message.x;
  msg.pt.y = message.y;
  return msg;
}

// The security identifiers of a descriptor, freed with FreeSid.
class SidList {
 public:
  SidList() = default;
  // A copy would free the same identifiers a second time.
  SidList(const SidList&) = delete;
  SidList& operator=(const SidList&) = delete;
  ~SidList() {
    for (PSID sid : sids_)
      ::FreeSid(sid);
  }
  // The returned SID stays owned by the list and is valid until the list is destroyed. Null means
  // that the call failed or that more than eight sub-authorities were asked for, the most
  // AllocateAndInitializeSid can take.
  PSID Add(const SidSpec& wanted) {
    SID_IDENTIFIER_AUTHORITY authority{};
    std::memcpy(authority.Value, wanted.authority.data(), sizeof authority.Value);
    DWORD sub[8] = {};
    const std::size_t count = wanted.subAuthorities.size();
    if (count > 8)
      return nullptr;
    for (std::size_t i = 0; i < count; ++i)
      sub[i] = wanted.subAuthorities[i];
    PSID sid = nullptr;
    // All eight slots are passed whatever the number wanted; `count` tells the call how many of
    // them to use, and the rest stay zero.
    if (!::AllocateAndInitializeSid(&authority, static_cast<BYTE>(count), sub[0], sub[1], sub[2],
                                    sub[3], sub[4], sub[5], sub[6], sub[7], &sid)) {
      return nullptr;
    }
    sids_.push_back(sid);
    return sid;
  }

 private:
  std::vector<PSID> sids_;
};

// An access list allocated from the process heap.
class HeapAcl {
 public:
  // `size` covers the list's header and its entries together. HeapAlloc gives null when it fails,
  // so get() has to be tested before use.
  explicit HeapAcl(DWORD size)
      : acl_(static_cast<PACL>(::HeapAlloc(::GetProcessHeap(), 0, size))) {}
  HeapAcl(const HeapAcl&) = delete;
  HeapAcl& operator=(const HeapAcl&) = delete;
  ~HeapAcl() {
    if (acl_ != nullptr)
      ::HeapFree(::GetProcessHeap(), 0, acl_);
  }
  PACL get() const { return acl_; }

 private:
  PACL acl_;
};

// The error the failed call left; `fallback` where it left none.
WinError LastErrorOr(DWORD fallback) {
  // Read at once, because a later call may overwrite the thread's last error. The fallback keeps a
  // failure from carrying code 0, which ErrorOr::error() uses for success.
  const DWORD error = ::GetLastError();
  return WinError{error != ERROR_SUCCESS ? error : fallback};
}

WinError LastError() {
  return LastErrorOr(ERROR_GEN_FAILURE);
}

// Callers pass the Win32 call itself as the argument, so that nothing runs between its failure and
// the reading of the last error.
Status BoolStatus(BOOL succeeded) {
  if (!succeeded)
    return LastError();
  return Success();
}

// For the registry calls, which return their error code as the result instead of leaving it for
// GetLastError.
Status StatusOf(LONG status) {
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  return Success();
}

// Converts in two calls, the first for the size and the second for the bytes. The length is
// explicit, so the text needs no NUL at its end, as a string table's entries have none. Best fit
// is allowed here; a length of 0 or a failed conversion gives an empty string.
std::string NarrowFromWide(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return std::string();
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// The text in the ANSI code page exactly, or ERROR_NO_UNICODE_TRANSLATION
// where the code page cannot hold it: no best fit, no default character.
ErrorOr<std::string> ExactNarrowFromWide(const wchar_t* text, int length) {
  // WideCharToMultiByte treats a length of 0 as an error, so an empty text is answered before it.
  if (length == 0)
    return std::string();
  // UTF-8 holds every character; its conversion takes neither flag.
  const bool utf8 = ::GetACP() == CP_UTF8;
  // In UTF-8 the flag makes an unpaired surrogate an error instead of a replacement character. In
  // other code pages best fit is turned off, so that a character without an exact form counts as
  // one that needed the default character.
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  // For UTF-8 this pointer must be null, or the call fails with ERROR_INVALID_PARAMETER.
  BOOL* const usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int size =
      WideCharToMultiByte(CP_ACP, flags, text, length, nullptr, 0, nullptr, usedDefaultOut);
  if (size <= 0)
    return LastErrorOr(ERROR_NO_UNICODE_TRANSLATION);
  // The sizing call already tells whether a default character was needed, so a text that does not
  // fit the code page is refused before any byte is produced.
  if (usedDefault)
    return WinError{ERROR_NO_UNICODE_TRANSLATION};
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, flags, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// The text in the ANSI code page without best fit, `standIn` for each
// character the code page cannot hold; whether every character was held.
std::pair<std::string, bool> NarrowWithStandIn(const wchar_t* text, int length, char standIn) {
  if (length == 0)
    return {std::string(), true};
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char standInText[2] = {standIn, '\0'};
  BOOL usedDefault = FALSE;
  // One call, into room for the longest form: a listing converts every name.
  std::string result(static_cast<std::size_t>(length) * 4, '\0');
  const int size = WideCharToMultiByte(CP_ACP, flags, text, length, result.data(),
                                       static_cast<int>(result.size()),
                                       utf8 ? nullptr : standInText, utf8 ? nullptr : &usedDefault);
  if (size <= 0)
    return {std::string(), false};
  // Cuts the room down to what was written: a name of 5 ASCII characters gets 20 bytes and keeps
  // 5.
  result.resize(static_cast<std::size_t>(size));
  return {result, usedDefault == FALSE};
}

// With no flags set, an unpaired surrogate becomes the replacement character rather than an error.
// A length of 0 gives size 0 and so an empty string.
std::string Utf8FromWide(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return std::string();
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// At most `limit` bytes of the text, and only whole characters.
std::string WholeCharsWithin(const std::string& text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    // The lead bytes are those of the ANSI code page. A lead byte at the very end counts as one
    // byte, so that `end` cannot pass the text.
    const std::size_t length =
        ::IsDBCSLeadByte(static_cast<BYTE>(text[end])) && end + 1 < text.size() ? 2 : 1;
    // With a limit of 4, one single-byte and two double-byte characters stop at 3 bytes: the last
    // one would reach 5.
    if (end + length > limit)
      break;
    end += length;
  }
  return text.substr(0, end);
}

// The size excludes a NUL, but the wstring adds its own, so c_str() can go straight to a wide
// call. An empty text, or one that cannot be converted, gives an empty string.
std::wstring WideFromNarrow(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (size <= 0)
    return std::wstring();
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), size);
  return result;
}

// The registry holds these types as UTF-16, and its ANSI calls convert them. Values of other types
// pass as plain bytes and must not be converted.
bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  // The array and its texts are one block, which is why a single LocalFree releases them all.
  LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    return arguments;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < count; ++i) {
    const int length = static_cast<int>(std::wcslen(wide[i]));
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
      WideCharToMultiByte(CP_UTF8, 0, wide[i], length, text.data(), size, nullptr, nullptr);
    // An empty argument has size 0 and is still added, so that the arguments after it keep their
    // positions.
    arguments.push_back(std::move(text));
  }
  ::LocalFree(wide);
  return arguments;
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a reparse point. For a link the attributes are the link's own, not its target's.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Applies to the whole process and to libraries loaded from then on, so it belongs before the
// first load that depends on it. Where the call is lacking, the search order stays as it was and
// the caller is not told.
void RestrictDllSearchToSystem32() {
  // Looked up at run time: Vista and an unpatched 7 lack the call.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr)
    return;
  // The step through void* lets the cast from FARPROC to another function type pass without a
  // compiler warning.
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr)
    setDefault(kLoadLibrarySearchSystem32);
}

// Asks Windows to stop this process from following junctions that non-administrators created. A
// system without the call gives ERROR_PROC_NOT_FOUND; one that has the call but refuses the policy
// gives the error it left, or ERROR_NOT_SUPPORTED. The caller decides whether to go on without it.
Status Win32Platform::EnforceRedirectionTrust() {
  // Looked up at run time, and the policy's number and flags given here:
  // older systems and headers lack them.
  using SetPolicyFn = BOOL(WINAPI*)(int, PVOID, SIZE_T);
  constexpr int kProcessRedirectionTrustPolicy = 16;
  constexpr DWORD kEnforceRedirectionTrust = 0x1;
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  const auto setPolicy = kernel == nullptr
                             ? nullptr
                             : reinterpret_cast<SetPolicyFn>(reinterpret_cast<void*>(
                                   ::GetProcAddress(kernel, "SetProcessMitigationPolicy")));
  if (setPolicy == nullptr)
    return WinError{ERROR_PROC_NOT_FOUND};
  DWORD flags = kEnforceRedirectionTrust;
  // The policy's data is one DWORD of flags, and the size passed must match it.
  if (!setPolicy(kProcessRedirectionTrustPolicy, &flags, sizeof flags))
    return LastErrorOr(ERROR_NOT_SUPPORTED);
  return Success();
}

std::string Win32Platform::GetCommandLineA() {
  // The leading "::" is needed here and in the members below: they bear the names of the Win32
  // calls, and without it a member would call itself.
  return ::GetCommandLineA();
}

std::string Win32Platform::GetCommandLineUtf8() {
  const wchar_t* const line = ::GetCommandLineW();
  return Utf8FromWide(line, static_cast<int>(std::wcslen(line)));
}

std::string Win32Platform::GetCommandLineNoBestFit() {
  const wchar_t* const line = ::GetCommandLineW();
  // A character the code page cannot hold becomes '*', which no Windows file name can contain, so
  // the damaged argument cannot name some other existing file. The flag that tells whether this
  // happened is dropped.
  return NarrowWithStandIn(line, static_cast<int>(std::wcslen(line)), '*').first;
}

ModuleHandle Win32Platform::GetModuleHandleA() {
  // Null asks for the program's own module. The handle is not counted and must not be freed, so it
  // has no owner type.
  return Wrap<ModuleHandle>(::GetModuleHandleA(nullptr));
}

ErrorOr<std::string> Win32Platform::GetModuleFileNameA(std::uint32_t bufferChars) {
  // One byte more than the call is told of, so that the text ends in a NUL even when the buffer is
  // filled.
  std::vector<char> buffer(bufferChars + 1, '\0');
  const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), bufferChars);
  if (length == 0)
    return LastError();
  const std::string path(buffer.data(), strnlen(buffer.data(), bufferChars));
  // A path that fills the whole buffer leaves no room for its NUL: it does
  // not fit, even where the system hands it over whole (Wine, as XP did).
  if (path.size() >= bufferChars)
    return WinError{ERROR_INSUFFICIENT_BUFFER};
  // A path that filled the buffer may have been cut, and not every system
  // says so (Wine cuts the converted bytes and reports success): only a
  // second read with room to spare tells.
  if (path.size() + 1 >= bufferChars) {
    // With bufferChars 260, a path of up to 258 bytes is taken as it is, one of 259 is read again
    // into 522, and one of 260 has already been refused.
    const std::uint32_t roomy = bufferChars * 2 + 2;
    std::vector<char> larger(roomy + 1, '\0');
    // A second read that fails or differs shows that the first one was cut.
    if (::GetModuleFileNameA(nullptr, larger.data(), roomy) == 0 ||
        std::string(larger.data(), strnlen(larger.data(), roomy)) != path) {
      return WinError{ERROR_INSUFFICIENT_BUFFER};
    }
  }
  return path;
}

ErrorOr<std::string> Win32Platform::GetModuleFileNameNoBestFit(std::uint32_t bufferChars) {
  // The wide path has no length limit of its own: read it whole.
  std::wstring path;
  // The sizes run 260, 520 and so on up to 33280. A cut path returns the whole buffer size as its
  // length, so only a length below the size proves that it fitted.
  for (DWORD size = MAX_PATH;; size *= 2) {
    path.assign(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0)
      return LastError();
    if (length < size) {
      path.resize(length);
      break;
    }
    // Windows paths end at 32767 characters; a buffer of this size that is still too small ends
    // the loop instead of doubling on.
    if (size >= 32768)
      return WinError{ERROR_INSUFFICIENT_BUFFER};
  }
  ErrorOr<std::string> narrow = ExactNarrowFromWide(path.data(), static_cast<int>(path.size()));
  // The narrow path must leave room for a NUL, as in the ANSI read: with bufferChars 260, at most
  // 259 bytes pass.
  if (narrow && narrow->size() >= bufferChars)
    return WinError{ERROR_INSUFFICIENT_BUFFER};
  return narrow;
}

void Win32Platform::WriteStdout(const std::string& bytes) {
  // Binary, so that a line feed stays one byte.
  static const int binary = _setmode(_fileno(stdout), _O_BINARY);
  (void)binary;
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // Flushed on each write, so that the text is out before the next step and keeps its order with
  // what goes to stderr.
  std::fflush(stdout);
}

void Win32Platform::WriteStderr(const std::string& bytes) {
  // Runs once, at the first write to this stream; stdout has a switch of its own.
  static const int binary = _setmode(_fileno(stderr), _O_BINARY);
  (void)binary;
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

std::uint16_t Win32Platform::GetThreadUILanguage() {
  return ::GetThreadUILanguage();
}

// Reads the string table by hand because the system's LoadString takes no language, while
// FindResourceExW does.
ErrorOr<std::string> Win32Platform::LoadStringA(ModuleHandle module, std::uint32_t id,
                                                std::uint16_t language) {
  // Strings are stored in blocks of sixteen, each a length and UTF-16 text.
  const HMODULE instance = Unwrap<HMODULE>(module);
  // Id 100 is in block 100 / 16 + 1 = 7, as entry 100 % 16 = 4.
  const HRSRC found = ::FindResourceExW(instance, MAKEINTRESOURCEW(kStringTableType),
                                        MAKEINTRESOURCEW(id / kStringsPerBlock + 1), language);
  if (found == nullptr)
    return LastError();
  const HGLOBAL loaded = ::LoadResource(instance, found);
  // LockResource points into the loaded module, so there is nothing to free, and the text stays
  // valid as long as the module is loaded.
  const auto* entry = static_cast<const WCHAR*>(loaded ? ::LockResource(loaded) : nullptr);
  if (entry == nullptr)
    return LastError();
  // Each step passes one length unit and the text it counts. An unused id has length 0 and takes
  // up only that unit.
  for (unsigned i = 0; i < id % kStringsPerBlock; ++i)
    entry += 1 + *entry;
  // An unused id and an empty string look the same in the table; both are reported as not found.
  if (*entry == 0)
    return WinError{ERROR_RESOURCE_NAME_NOT_FOUND};
  // The entry has no NUL at its end, so its stored length bounds the conversion.
  return NarrowFromWide(entry + 1, *entry);
}

ErrorOr<int> Win32Platform::MessageBoxA(WindowHandle owner, const std::string& text,
                                        const std::string& caption, std::uint32_t type) {
  const int answer = ::MessageBoxA(Unwrap<HWND>(owner), text.c_str(), caption.c_str(), type);
  // 0 is no button's answer: it means that the box could not be shown.
  if (answer == 0)
    return LastError();
  return answer;
}

ErrorOr<std::string> Win32Platform::GetConsoleTitleA(std::uint32_t bufferSize) {
  // One byte to spare: a title that fills the buffer gets no NUL of its own.
  std::vector<char> buffer(bufferSize + 1, '\0');
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetConsoleTitleA(buffer.data(), bufferSize);
  // The last error is cleared before the call because a success need not reset it; an older error
  // would otherwise turn an empty title into a failure.
  if (length == 0) {
    // An empty title on an existing console returns 0 and sets no error.
    const DWORD error = ::GetLastError();
    if (error != ERROR_SUCCESS)
      return WinError{error};
  }
  // Measured from the text itself, which the spare zero byte ends: the returned length can be that
  // of the full title, longer than what the buffer holds.
  return std::string(buffer.data(), std::strlen(buffer.data()));
}

Status Win32Platform::SetConsoleTitleA(const std::string& title) {
  if (!::SetConsoleTitleA(title.c_str()))
    return LastError();
  return Success();
}

ErrorOr<std::uint32_t> Win32Platform::GetConsoleProcessList() {
  DWORD processes[16] = {};
  // With more than 16 processes the call stores no ids but returns the number needed. Only the
  // count is used here, so it stays right either way.
  const DWORD count = ::GetConsoleProcessList(processes, 16);
  if (count == 0)
    return LastError();
  return static_cast<std::uint32_t>(count);
}

WindowHandle Win32Platform::FindWindowA(const std::optional<std::string>& className,
                                        const std::string& windowName) {
  // A missing class name goes as null, which matches windows of every class. No match gives handle
  // 0, and the error behind it is not kept.
  return Wrap<WindowHandle>(
      ::FindWindowA(className ? className->c_str() : nullptr, windowName.c_str()));
}

bool Win32Platform::ShowWindow(WindowHandle window, int showCommand) {
  // The result is whether the window was visible before, not whether the call worked.
  return ::ShowWindow(Unwrap<HWND>(window), showCommand) != FALSE;
}

std::uint32_t Win32Platform::GetTickCount() {
  // Wraps to 0 after about 49.7 days, so spans should be taken by unsigned subtraction.
  return ::GetTickCount();
}
std::uint32_t Win32Platform::GetCurrentProcessId() {
  return ::GetCurrentProcessId();
}
void Win32Platform::Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

WindowStationHandle Win32Platform::GetProcessWindowStation() {
  // This handle belongs to the process and must not be closed, hence the plain value without an
  // owner.
  return Wrap<WindowStationHandle>(::GetProcessWindowStation());
}

// Asks for the station's flags alone; kWsfVisible among them tells whether it can show windows to
// a user.
ErrorOr<std::uint32_t> Win32Platform::GetUserObjectInformationA(WindowStationHandle object) {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!::GetUserObjectInformationA(Unwrap<HWINSTA>(object), UOI_FLAGS, &flags, sizeof flags,
                                   &needed)) {
    return LastError();
  }
  return static_cast<std::uint32_t>(flags.dwFlags);
}

std::uint32_t Win32Platform::GetSystemDefaultLCID() {
  return ::GetSystemDefaultLCID();
}

text::CodePage Win32Platform::GetAnsiCodePage() {
  std::vector<text::CodePage::LeadByteRange> ranges;
  CPINFO info{};
  if (::GetCPInfo(CP_ACP, &info)) {
    // LeadByte holds pairs of first and last byte, ended by zeros. Code page 932 gives two ranges,
    // 0x81 to 0x9F and 0xE0 to 0xFC. A single-byte code page, or a failed GetCPInfo, leaves the
    // list empty.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      ranges.push_back({info.LeadByte[i], info.LeadByte[i + 1]});
    }
  }
  return text::CodePage::WithLeadBytes(::GetACP(), ranges);
}

std::string Win32Platform::GetPrivateProfileStringA(const std::string& section,
                                                    const std::string& key,
                                                    const std::string& defaultValue,
                                                    std::uint32_t bufferSize,
                                                    const std::string& path) {
  std::vector<char> buffer(bufferSize + 1, '\0');
  // Section and key go as pointers that are not null even when empty. A null one would make the
  // call list the section or key names instead of reading a value.
  const DWORD length = ::GetPrivateProfileStringA(
      section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(), bufferSize, path.c_str());
  // What was written, up to its first NUL: a value cut inside a double-byte
  // character makes the returned count one more than the bytes written.
  const std::size_t written = std::min<std::size_t>(length, bufferSize);
  return std::string(buffer.data(), strnlen(buffer.data(), written));
}

ErrorOr<std::string> Win32Platform::GetPrivateProfileStringNoBestFit(
    const std::string& section, const std::string& key, const std::string& defaultValue,
    std::uint32_t bufferSize, const std::string& path) {
  // No ANSI character is less than one byte: bufferSize characters hold at
  // least what the ANSI read would, and the cut below is the ANSI read's.
  std::vector<wchar_t> buffer(bufferSize + 1, L'\0');
  // The names arrive in the ANSI code page and are widened the way Windows would widen them, so
  // that this read looks in the same file, section and key as the ANSI one.
  const std::wstring wideSection = WideFromNarrow(section);
  const std::wstring wideKey = WideFromNarrow(key);
  const std::wstring wideDefault = WideFromNarrow(defaultValue);
  const std::wstring widePath = WideFromNarrow(path);
  const DWORD length =
      ::GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideDefault.c_str(),
                                 buffer.data(), bufferSize, widePath.c_str());
  const std::size_t written = std::min<std::size_t>(length, bufferSize);
  // The conversion stops at the first NUL or at the count returned, whichever comes first. A value
  // that the code page cannot hold fails as a whole instead of coming back altered.
  ErrorOr<std::string> narrow =
      ExactNarrowFromWide(buffer.data(), static_cast<int>(wcsnlen(buffer.data(), written)));
  if (!narrow)
    return narrow;
  // A bufferSize of 8 keeps 7 bytes, so four double-byte characters are cut to three, 6 bytes. The
  // test for 0 matters because 0 - 1 would wrap to the largest unsigned value and lift the limit.
  return WholeCharsWithin(*narrow, bufferSize == 0 ? 0 : bufferSize - 1);
}

ErrorOr<UniqueRegKey> Win32Platform::RegOpenKeyExA(RegRoot root, const std::string& subKey,
                                                   std::uint32_t options,
                                                   std::uint32_t samDesired) {
  HKEY key = nullptr;
  const LONG status = ::RegOpenKeyExA(RootKey(root), subKey.c_str(), options, samDesired, &key);
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  // Wrapped as it is, a null key would be a success that owns nothing, since 0 means "none".
  if (key == nullptr)
    return WinError{ERROR_INVALID_HANDLE};
  // The owner keeps a pointer to this platform and closes the key through it, so the platform must
  // outlive each handle it gives out.
  return UniqueRegKey(*this, Wrap<RegKeyHandle>(key));
}

ErrorOr<RegValueInfo> Win32Platform::RegQueryValueExA(RegKeyHandle key,
                                                      const std::string& valueName, bool wantType,
                                                      unsigned char* data, std::uint32_t dataSize) {
  DWORD type = 0;
  // Goes in as the room in `data` and comes out as the value's size. With `data` null the call
  // gives the size needed; with too little room it fails with ERROR_MORE_DATA, and the size is not
  // passed on.
  DWORD size = dataSize;
  const LONG status = ::RegQueryValueExA(Unwrap<HKEY>(key), valueName.c_str(), nullptr,
                                         wantType ? &type : nullptr, data, &size);
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  // Without wantType the type was not asked for and is reported as 0.
  return RegValueInfo{type, size};
}

ErrorOr<RegValueInfo> Win32Platform::RegQueryValueExNoBestFit(RegKeyHandle key,
                                                              const std::string& valueName,
                                                              bool wantType, unsigned char* data,
                                                              std::uint32_t dataSize) {
  const HKEY handle = Unwrap<HKEY>(key);
  const std::wstring name = WideFromNarrow(valueName);
  DWORD type = 0;
  DWORD size = 0;
  // With no buffer this yields just the size and type; the loop then reads the data.
  LONG status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> raw;
  // The value may grow between the calls: read until it fits.
  for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
    // After four reads that found the value grown again, the caller gets ERROR_MORE_DATA instead
    // of an endless loop.
    if (attempt == 4)
      return WinError{ERROR_MORE_DATA};
    // On a retry `size` is what the failed read said it needs. The extra wide character gives a
    // little room beyond it.
    raw.assign(size + sizeof(wchar_t), 0);
    // The call overwrites `size` on each read, so it has to be set to the full room again before
    // the next.
    size = static_cast<DWORD>(raw.size());
    status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type, raw.data(), &size);
    if (status == ERROR_SUCCESS)
      break;
  }
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};

  std::string bytes(reinterpret_cast<const char*>(raw.data()), size);
  if (IsTextType(type)) {
    // Copied into a wstring because `raw` holds plain bytes. An odd last byte, which is no whole
    // UTF-16 unit, falls away in the division.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), raw.data(), text.size() * sizeof(wchar_t));
    // The length is explicit, so NULs are converted like other characters: the separators of a
    // REG_MULTI_SZ and a stored closing NUL survive.
    ErrorOr<std::string> narrow = ExactNarrowFromWide(text.data(), static_cast<int>(text.size()));
    if (!narrow)
      return WinError{narrow.error()};
    bytes = std::move(*narrow);
  }
  // The size after conversion, which is what the caller's buffer must hold: "ab" with its NUL is
  // stored in 6 bytes and reported as 3 in a single-byte code page.
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  const std::uint32_t reportedType = wantType ? type : 0;
  // From here on the contract is that of the ANSI call: no buffer gives the size needed, and too
  // small a one gives ERROR_MORE_DATA with nothing copied.
  if (data == nullptr)
    return RegValueInfo{reportedType, needed};
  if (dataSize < needed)
    return WinError{ERROR_MORE_DATA};
  std::memcpy(data, bytes.data(), bytes.size());
  return RegValueInfo{reportedType, needed};
}

Status Win32Platform::RegCloseKey(RegKeyHandle key) {
  // A key held by a UniqueRegKey is closed by its owner; closing it here as well would release the
  // same handle twice.
  return StatusOf(::RegCloseKey(Unwrap<HKEY>(key)));
}

ErrorOr<UniqueRegKey> Win32Platform::RegCreateKeyExA(RegRoot root, const std::string& subKey,
                                                     std::uint32_t options,
                                                     std::uint32_t samDesired) {
  HKEY key = nullptr;
  // Opens the key if it exists and creates it, with missing parents, if not. The disposition is
  // not asked for, so a caller cannot tell which happened.
  const LONG status = ::RegCreateKeyExA(RootKey(root), subKey.c_str(), 0, nullptr, options,
                                        samDesired, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  if (key == nullptr)
    return WinError{ERROR_INVALID_HANDLE};
  return UniqueRegKey(*this, Wrap<RegKeyHandle>(key));
}

// Builds the descriptor in stages: the SIDs, the list with its entries, then the descriptor that
// points to the list. The key is touched only by the last call, so a failure in an earlier stage
// leaves its security as it was.
Status Win32Platform::RegSetKeySecurity(RegKeyHandle key, std::uint32_t securityInformation,
                                        const DaclSecurityDescriptor& descriptor) {
  // `sids` and `acl` are freed on every return, and both live until the last call has used them.
  SidList sids;
  std::vector<PSID> trustees;
  for (const AccessAllowedEntry& entry : descriptor.entries) {
    const PSID sid = sids.Add(entry.trustee);
    if (sid == nullptr)
      return LastErrorOr(ERROR_INVALID_SID);
    // trustees[i] belongs to entries[i]; the loop that adds the entries relies on this order.
    trustees.push_back(sid);
  }
  // aclSize must hold the header and each entry with its SID. If it is too small, adding an entry
  // fails and the key is left alone.
  const HeapAcl acl(descriptor.aclSize);
  if (acl.get() == nullptr)
    return WinError{ERROR_NOT_ENOUGH_MEMORY};
  if (!::InitializeAcl(acl.get(), descriptor.aclSize, descriptor.aclRevision)) {
    return LastErrorOr(ERROR_INVALID_ACL);
  }
  for (std::size_t i = 0; i < descriptor.entries.size(); ++i) {
    const AccessAllowedEntry& entry = descriptor.entries[i];
    // The plain call has no parameter for flags, so an entry with inheritance flags needs the Ex
    // form.
    const BOOL added =
        entry.flags == 0
            ? ::AddAccessAllowedAce(acl.get(), descriptor.aclRevision, entry.mask, trustees[i])
            : ::AddAccessAllowedAceEx(acl.get(), descriptor.aclRevision, entry.flags, entry.mask,
                                      trustees[i]);
    if (!added)
      return LastErrorOr(ERROR_INVALID_ACL);
  }
  SECURITY_DESCRIPTOR security{};
  if (!::InitializeSecurityDescriptor(&security, descriptor.descriptorRevision) ||
      !::SetSecurityDescriptorDacl(&security, descriptor.daclPresent ? TRUE : FALSE, acl.get(),
                                   descriptor.daclDefaulted ? TRUE : FALSE)) {
    return LastErrorOr(ERROR_INVALID_SECURITY_DESCR);
  }
  // `security` points to `acl` rather than copying it, so the list must still exist during this
  // call.
  return StatusOf(::RegSetKeySecurity(Unwrap<HKEY>(key), securityInformation, &security));
}

namespace {

// A name the code page cannot hold still gives an entry with its attributes, time and size, marked
// by nameHeldExactly, so that a walk can notice it instead of missing it.
FindData FromFindDataNoBestFit(const WIN32_FIND_DATAW& data) {
  FindData result;
  result.attributes = data.dwFileAttributes;
  result.lastWriteTime = FileTime64(data.ftLastWriteTime);
  result.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  auto [name, exact] =
      NarrowWithStandIn(data.cFileName, static_cast<int>(std::wcslen(data.cFileName)), '?');
  result.fileName = std::move(name);
  result.nameHeldExactly = exact;
  return result;
}

}  // namespace

ErrorOr<FindFirstResult> Win32Platform::FindFirstFileNoBestFit(const std::string& pattern) {
  WIN32_FIND_DATAW data{};
  const HANDLE search = ::FindFirstFileW(WideFromNarrow(pattern).c_str(), &data);
  // A failed search gives INVALID_HANDLE_VALUE, not null, so it is caught before the wrap:
  // UniqueHandle treats only 0 as empty.
  if (search == INVALID_HANDLE_VALUE)
    return LastError();
  // The first entry comes with the opening of the search. A walk has to handle it before it asks
  // for the next one.
  return FindFirstResult{UniqueFind(*this, Wrap<FindHandle>(search)), FromFindDataNoBestFit(data)};
}

ErrorOr<FindData> Win32Platform::FindNextFileNoBestFit(FindHandle search) {
  WIN32_FIND_DATAW data{};
  // The end of the listing also arrives as a failure, with ERROR_NO_MORE_FILES; a caller must tell
  // it from a real error.
  if (!::FindNextFileW(Unwrap<HANDLE>(search), &data))
    return LastError();
  return FromFindDataNoBestFit(data);
}

ErrorOr<FindFirstResult> Win32Platform::FindFirstFileA(const std::string& pattern) {
  WIN32_FIND_DATAA data{};
  const HANDLE search = ::FindFirstFileA(pattern.c_str(), &data);
  // The same test as in the wide search: -1 would otherwise pass for an open one.
  if (search == INVALID_HANDLE_VALUE)
    return LastError();
  return FindFirstResult{UniqueFind(*this, Wrap<FindHandle>(search)), FromFindData(data)};
}

ErrorOr<FindData> Win32Platform::FindNextFileA(FindHandle search) {
  WIN32_FIND_DATAA data{};
  if (!::FindNextFileA(Unwrap<HANDLE>(search), &data))
    return LastError();
  return FromFindData(data);
}

Status Win32Platform::FindClose(FindHandle search) {
  // Search handles have a closing call of their own and must not go to CloseHandle; FindTraits and
  // KernelTraits keep the two apart.
  return BoolStatus(::FindClose(Unwrap<HANDLE>(search)));
}

bool Win32Platform::PathFileExistsA(const std::string& path) {
  // True for folders as well as files. False also covers a path that could not be looked up, so it
  // does not prove that nothing is there.
  return ::PathFileExistsA(path.c_str()) != FALSE;
}

bool Win32Platform::PathIsRelativeA(const std::string& path) {
  // Judges the text alone and does not look at the disk.
  return ::PathIsRelativeA(path.c_str()) != FALSE;
}

Status Win32Platform::CopyFileA(const std::string& source, const std::string& destination,
                                bool failIfExists) {
  // The copy takes over the source's attributes, so a read-only source leaves a read-only
  // destination. With failIfExists false an existing file is overwritten.
  return BoolStatus(::CopyFileA(source.c_str(), destination.c_str(), failIfExists ? TRUE : FALSE));
}

ErrorOr<UniqueKernelHandle> Win32Platform::CreateFileA(const std::string& path,
                                                       std::uint32_t desiredAccess,
                                                       std::uint32_t shareMode,
                                                       std::uint32_t creationDisposition,
                                                       std::uint32_t flagsAndAttributes) {
  // With null security attributes the new handle is not inherited by child processes.
  const HANDLE file = ::CreateFileA(path.c_str(), desiredAccess, shareMode, nullptr,
                                    creationDisposition, flagsAndAttributes, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return LastError();
  return UniqueKernelHandle(*this, Wrap<KernelHandle>(file));
}

// Asks the open handle rather than a path, so the answer stays about this file even if its name
// changes meanwhile.
ErrorOr<FileInformation> Win32Platform::GetFileInformationByHandle(KernelHandle file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Unwrap<HANDLE>(file), &info))
    return LastError();
  FileInformation result;
  result.attributes = info.dwFileAttributes;
  result.lastWriteTime = FileTime64(info.ftLastWriteTime);
  result.sizeHigh = info.nFileSizeHigh;
  result.sizeLow = info.nFileSizeLow;
  result.numberOfLinks = info.nNumberOfLinks;
  return result;
}

ErrorOr<std::string> Win32Platform::GetFinalPathNameByHandleA(KernelHandle file) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // A path of 300 bytes does not fit the first 260: the call returns 301, the buffer grows to
    // that, and the next round returns 300, which is below 301. The result carries the "\\?\"
    // prefix that this call puts before a DOS path.
    const DWORD length = ::GetFinalPathNameByHandleA(
        Unwrap<HANDLE>(file), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0)
      return LastError();
    // Too small: the length asked for counts the NUL.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length, '\0');
  }
}

Status Win32Platform::SetFileDispositionInfo(KernelHandle file, bool deleteFile) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteFile ? TRUE : FALSE;
  // The handle must have been opened with DELETE access. The mark takes effect when the file's
  // handles are closed, and passing false before that takes it back.
  if (!::SetFileInformationByHandle(Unwrap<HANDLE>(file), FileDispositionInfo, &disposition,
                                    sizeof disposition))
    return LastError();
  return Success();
}

ErrorOr<std::uint32_t> Win32Platform::ReadFile(KernelHandle file, unsigned char* buffer,
                                               std::uint32_t size) {
  DWORD read = 0;
  if (!::ReadFile(Unwrap<HANDLE>(file), buffer, size, &read, nullptr))
    return LastError();
  // 0 bytes with success means the end of the file, not an error.
  return static_cast<std::uint32_t>(read);
}

ErrorOr<std::uint64_t> Win32Platform::GetFileTime(KernelHandle file) {
  FILETIME lastWrite{};
  if (!::GetFileTime(Unwrap<HANDLE>(file), nullptr, nullptr, &lastWrite))
    return LastError();
  return FileTime64(lastWrite);
}

ErrorOr<std::uint32_t> Win32Platform::GetFileAttributesA(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return LastError();
  return static_cast<std::uint32_t>(attributes);
}

ErrorOr<FileAttributeData> Win32Platform::GetFileAttributesExA(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return LastError();
  FileAttributeData result;
  result.attributes = data.dwFileAttributes;
  result.lastWriteTime = FileTime64(data.ftLastWriteTime);
  result.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return result;
}

Status Win32Platform::SetFileAttributesA(const std::string& path, std::uint32_t attributes) {
  return BoolStatus(::SetFileAttributesA(path.c_str(), attributes));
}

Status Win32Platform::MoveFileExA(const std::string& existing, const std::string& newName,
                                  std::uint32_t flags) {
  // newName is passed as a pointer that is not null, so the form that deletes a file at the next
  // restart, which needs a null name, cannot be asked for here.
  return BoolStatus(::MoveFileExA(existing.c_str(), newName.c_str(), flags));
}

Status Win32Platform::DeleteFileA(const std::string& path) {
  // A read-only file is refused with ERROR_ACCESS_DENIED; the attribute has to be cleared first.
  return BoolStatus(::DeleteFileA(path.c_str()));
}

Status Win32Platform::RemoveDirectoryA(const std::string& path) {
  // Removes an empty folder only; its contents must have been deleted before.
  return BoolStatus(::RemoveDirectoryA(path.c_str()));
}

Status Win32Platform::RegSetValueExA(RegKeyHandle key, const std::string& valueName,
                                     std::uint32_t type, const std::string& bytes) {
  // The bytes go as given, with no NUL added: a text value must already carry its closing NUL, and
  // a REG_MULTI_SZ both of them.
  const LONG status = ::RegSetValueExA(Unwrap<HKEY>(key), valueName.c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  return Success();
}

Status Win32Platform::RegDeleteValueA(RegKeyHandle key, const std::string& valueName) {
  const LONG status = ::RegDeleteValueA(Unwrap<HKEY>(key), valueName.c_str());
  if (status != ERROR_SUCCESS)
    return WinError{static_cast<std::uint32_t>(status)};
  return Success();
}

Status Win32Platform::_access(const std::string& path, int mode) {
  ::SetLastError(ERROR_SUCCESS);
  // The C runtime reports through errno, while callers expect a Windows code. The last error is
  // cleared first, so that what is read here comes from this call; the fallback serves where it
  // left none.
  if (::_access(path.c_str(), mode) != 0)
    return LastErrorOr(ERROR_FILE_NOT_FOUND);
  return Success();
}

Status Win32Platform::_mkdir(const std::string& path) {
  ::SetLastError(ERROR_SUCCESS);
  if (::_mkdir(path.c_str()) != 0)
    return LastErrorOr(ERROR_CANNOT_MAKE);
  return Success();
}

ErrorOr<std::string> Win32Platform::SHGetSpecialFolderPathA(int csidl, bool create) {
  // The call takes no buffer size and expects room for MAX_PATH characters, so this must not be
  // made smaller.
  char buffer[MAX_PATH] = {};
  ::SetLastError(ERROR_SUCCESS);
  if (!::SHGetSpecialFolderPathA(nullptr, buffer, csidl, create ? TRUE : FALSE)) {
    return LastErrorOr(ERROR_PATH_NOT_FOUND);
  }
  return std::string(buffer);
}

ErrorOr<std::string> Win32Platform::GetTempPathA() {
  // A temp path can be MAX_PATH + 1 characters long, one more than the other folder calls here
  // allow for.
  char buffer[MAX_PATH + 1] = {};
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
  if (length == 0)
    return LastErrorOr(ERROR_PATH_NOT_FOUND);
  // When the buffer is too small the call returns the size it needs, which is larger than the
  // buffer, and not a count of bytes written.
  if (length >= sizeof buffer)
    return WinError{ERROR_INSUFFICIENT_BUFFER};
  return std::string(buffer, length);
}

ErrorOr<std::string> Win32Platform::GetCurrentDirectoryA() {
  char buffer[MAX_PATH] = {};
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0)
    return LastErrorOr(ERROR_PATH_NOT_FOUND);
  // Also the size needed, so a folder whose path is longer than 259 bytes ends here.
  if (length >= sizeof buffer)
    return WinError{ERROR_INSUFFICIENT_BUFFER};
  return std::string(buffer, length);
}

Status Win32Platform::SetCurrentDirectoryA(const std::string& path) {
  ::SetLastError(ERROR_SUCCESS);
  // Changes the folder for the whole process, and so the meaning of each relative path used
  // afterwards.
  if (!::SetCurrentDirectoryA(path.c_str()))
    return LastErrorOr(ERROR_PATH_NOT_FOUND);
  return Success();
}

ErrorOr<UniqueKernelHandle> Win32Platform::ShellExecuteExA(const ShellExecuteInfo& info) {
  SHELLEXECUTEINFOA execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = info.mask;
  execute.hwnd = nullptr;
  execute.lpVerb = info.verb.c_str();
  execute.lpFile = info.file.c_str();
  execute.lpParameters = info.parameters.c_str();
  // Null leaves the new program in the current folder.
  execute.lpDirectory = info.directory ? info.directory->c_str() : nullptr;
  execute.nShow = info.show;
  if (!::ShellExecuteExA(&execute))
    return LastErrorOr(ERROR_FILE_NOT_FOUND);
  // A start can succeed without a process to hand back, for instance when the mask does not ask
  // for one or a running program takes over the file. The caller gets a success with an empty
  // handle and must test the handle before waiting on it.
  if (execute.hProcess == nullptr)
    return UniqueKernelHandle();
  return UniqueKernelHandle(*this, Wrap<KernelHandle>(execute.hProcess));
}

std::uint32_t Win32Platform::WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
  // The wait's code is returned as it is. kWaitFailed is among its values and comes without the
  // error behind it.
  return ::WaitForSingleObject(Unwrap<HANDLE>(handle), milliseconds);
}

ErrorOr<std::uint32_t> Win32Platform::GetExitCodeProcess(KernelHandle process) {
  DWORD code = 0;
  // A process that still runs gives kStillActive as its code, so wait for its end before relying
  // on the result.
  if (!::GetExitCodeProcess(Unwrap<HANDLE>(process), &code))
    return LastError();
  return static_cast<std::uint32_t>(code);
}

Status Win32Platform::CloseHandle(KernelHandle handle) {
  return BoolStatus(::CloseHandle(Unwrap<HANDLE>(handle)));
}

ErrorOr<ProcessHandles> Win32Platform::CreateProcessA(const std::string& commandLine,
                                                      bool inheritHandles,
                                                      std::uint32_t creationFlags,
                                                      const StartupInfo& startup) {
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  // The copied characters do not include a NUL, and the call needs one to find the end.
  writable.push_back('\0');
  STARTUPINFOA info{};
  info.cb = sizeof info;
  info.dwFlags = startup.flags;
  info.wShowWindow = startup.showWindow;
  PROCESS_INFORMATION process{};
  // With no application name, Windows takes the program from the start of the command line, so a
  // path with blanks has to be quoted there.
  if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                        creationFlags, nullptr, nullptr, &info, &process)) {
    return LastError();
  }
  // Each handle has its own owner. Closing them does not end the process.
  return ProcessHandles{UniqueKernelHandle(*this, Wrap<KernelHandle>(process.hProcess)),
                        UniqueKernelHandle(*this, Wrap<KernelHandle>(process.hThread))};
}

std::optional<WindowMessage> Win32Platform::PeekMessageA(WindowHandle window, std::uint32_t first,
                                                         std::uint32_t last,
                                                         std::uint32_t removeFlags) {
  MSG msg{};
  // Returns at once when the queue holds no matching message; it does not wait for one.
  if (!::PeekMessageA(&msg, Unwrap<HWND>(window), first, last, removeFlags))
    return std::nullopt;
  WindowMessage message;
  message.window = reinterpret_cast<std::uintptr_t>(msg.hwnd);
  message.message = msg.message;
  message.wParam = msg.wParam;
  message.lParam = msg.lParam;
  message.time = msg.time;
  message.x = msg.pt.x;
  message.y = msg.pt.y;
  return message;
}

std::intptr_t Win32Platform::DispatchMessageA(const WindowMessage& message) {
  const MSG msg = ToMsg(message);
  return ::DispatchMessageA(&msg);
}

LocalTime Win32Platform::GetLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

std::uint64_t Win32Platform::GetSystemTimeAsFileTime() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // UTC, in the same 100-nanosecond units as the lastWriteTime values, so the two can be compared
  // directly.
  return FileTime64(now);
}

ErrorOr<std::string> Win32Platform::FormatMessageA(std::uint32_t error) {
  char text[1024] = {};
  // Some system texts contain inserts such as %1. No arguments are passed here, so they must be
  // left as they stand.
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
  if (length == 0)
    return LastError();
  std::string message(text, std::min<std::size_t>(length, sizeof text - 1));
  // System texts end in a line break: "Access is denied.", CR, LF becomes "Access is denied.", its
  // full stop kept.
  while (!message.empty() &&
         (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

ErrorOr<std::string> Win32Platform::AnsiToUtf8(const std::string& text) {
  // MultiByteToWideChar fails for a length of 0, so an empty text would otherwise come back as an
  // error.
  if (text.empty())
    return std::string();
  const int size = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wide <= 0)
    return LastError();
  // Holds no NUL of its own; both conversions go by explicit lengths, so a NUL inside the text
  // passes through.
  std::vector<wchar_t> utf16(static_cast<std::size_t>(wide));
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, utf16.data(), wide);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0)
    return LastError();
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

Status Win32Platform::WriteFile(KernelHandle file, const std::string& bytes) {
  DWORD written = 0;
  if (!::WriteFile(Unwrap<HANDLE>(file), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
    return LastError();
  }
  // A write cut short counts as a failure, though the bytes already written stay in the file.
  if (written != bytes.size())
    return WinError{ERROR_WRITE_FAULT};
  return Success();
}

namespace {

// Lock and unlock pass the start of their range through an OVERLAPPED, in two halves: offset
// 0x100000002 gives Offset 2 and OffsetHigh 1. The remaining fields, the event among them, stay
// zero.
OVERLAPPED RangeStart(std::uint64_t offset) {
  OVERLAPPED range{};
  range.Offset = static_cast<DWORD>(offset);
  range.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return range;
}

}  // namespace

Status Win32Platform::LockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED range = RangeStart(offset);
  // Without the flag to fail at once, a call on an ordinary synchronous handle waits until the
  // range is free. The length is split into low and high halves as the offset is.
  if (!::LockFileEx(Unwrap<HANDLE>(file), LOCKFILE_EXCLUSIVE_LOCK, 0, static_cast<DWORD>(length),
                    static_cast<DWORD>(length >> 32), &range)) {
    return LastError();
  }
  return Success();
}

Status Win32Platform::UnlockFileEx(KernelHandle file, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED range = RangeStart(offset);
  // Offset and length must be those of the lock; a range that was not locked as such gives
  // ERROR_NOT_LOCKED.
  if (!::UnlockFileEx(Unwrap<HANDLE>(file), 0, static_cast<DWORD>(length),
                      static_cast<DWORD>(length >> 32), &range)) {
    return LastError();
  }
  return Success();
}

}  // namespace platform

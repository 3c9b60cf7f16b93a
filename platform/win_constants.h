// Numeric values of the Windows constants the setup logic passes through the
// platform seam. The logic never sees windows.h, so the values live here; the
// Win32 implementation checks each one against the system headers at compile time.
#pragma once

#include <cstdint>

namespace win {

// Return codes
constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorFileNotFound = 2;
// Reported when a folder on the way to the file is missing, while 2 means only the last name is; a
// check for "not there" usually has to accept both.
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNoMoreFiles = 18;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorLockViolation = 33;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorNotLocked = 158;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidName = 123;
constexpr std::uint32_t kErrorDirNotEmpty = 145;
constexpr std::uint32_t kErrorDirectory = 267;
constexpr std::uint32_t kErrorDiskFull = 112;
// A full disk has two codes, this one and 112, so a test for lack of space needs both.
constexpr std::uint32_t kErrorHandleDiskFull = 39;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorBadExeFormat = 193;
constexpr std::uint32_t kErrorFilenameExcedRange = 206;
// Registry queries report a buffer that is too small with this code, where many other calls use
// 122.
constexpr std::uint32_t kErrorMoreData = 234;
constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;
constexpr std::uint32_t kErrorMrMidNotFound = 317;
constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
constexpr std::uint32_t kErrorResourceLangNotFound = 1815;
constexpr std::uint32_t kErrorSuccessRestartInitiated = 1641;
// Like 1641, this is a success although it is not zero; comparing with kErrorSuccess alone would
// take it for a failure.
constexpr std::uint32_t kErrorSuccessRebootRequired = 3010;

// Registry
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeySetValue = 0x2;
// Holds the standard rights 0xF0000, which include kWriteDac, and the key's own rights 0x3F, which
// include kKeySetValue.
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kRegOptionNonVolatile = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// Security
constexpr std::uint8_t kSecurityNtAuthority = 5;  // the last of the authority's six bytes
constexpr std::uint32_t kSecurityInteractiveRid = 4;
constexpr std::uint32_t kSecurityBuiltinDomainRid = 32;
// Follows the built-in domain in the SID of the Administrators group, S-1-5-32-544; the
// interactive SID has a single sub-authority, S-1-5-4.
constexpr std::uint32_t kDomainAliasRidAdmins = 544;
constexpr std::uint32_t kSecurityDescriptorRevision = 1;
constexpr std::uint8_t kAclRevision = 2;
constexpr std::uint32_t kDaclSecurityInformation = 4;
constexpr std::uint32_t kAclHeaderSize = 8;  // sizeof(ACL)
// An ACE takes this plus the SID's length. The two-part Administrators SID has 8 + 2 * 4 = 16
// bytes, so its ACE has 24 and an ACL holding only that has 8 + 24 = 32.
constexpr std::uint32_t kAceFixedSize = 8;   // an ACCESS_ALLOWED_ACE up to its SID

// Message boxes
constexpr std::uint32_t kMbOk = 0x00;
constexpr std::uint32_t kMbIconError = 0x10;
constexpr std::uint32_t kMbIconWarning = 0x30;
constexpr std::uint32_t kMbIconInformation = 0x40;
// Icons are values within this mask, not single bits: 0x30 & 0x10 is not zero, so a warning would
// pass for an error unless the masked value is compared whole.
constexpr std::uint32_t kMbIconMask = 0xF0;
constexpr std::uint32_t kMbTypeMask = 0x0F;

// Windows
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr std::uint32_t kWsfVisible = 0x1;  // a window station someone can see

// Files
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kFileReadData = 0x1;
constexpr std::uint32_t kFileWriteData = 0x2;
constexpr std::uint32_t kFileWriteEa = 0x10;
constexpr std::uint32_t kFileReadAttributes = 0x80;
constexpr std::uint32_t kFileWriteAttributes = 0x100;
constexpr std::uint32_t kDelete = 0x10000;
constexpr std::uint32_t kWriteOwner = 0x80000;
constexpr std::uint32_t kFileShareRead = 0x1;
constexpr std::uint32_t kFileShareWrite = 0x2;
constexpr std::uint32_t kFileShareDelete = 0x4;
// Shares the value 4 with kFileShareDelete; this one belongs in the access argument, the other in
// the share mode.
constexpr std::uint32_t kFileAppendData = 0x4;
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;
constexpr std::uint32_t kOpenAlways = 4;
// The dispositions 1 to 5 exclude each other and must not be combined: 1 | 2 would give
// kOpenExisting. This one also needs kGenericWrite access.
constexpr std::uint32_t kTruncateExisting = 5;
constexpr std::uint32_t kFileAttributeReadonly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
// Valid only alone, without other attributes.
constexpr std::uint32_t kFileAttributeNormal = 0x80;
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
// Has every bit set, so it must be ruled out before a single attribute is tested; a failed query
// would otherwise look like a folder.
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t kFileFlagDeleteOnClose = 0x04000000u;
// Needed to open a handle to a folder.
constexpr std::uint32_t kFileFlagBackupSemantics = 0x02000000u;
constexpr std::uint32_t kFileFlagOpenReparsePoint = 0x00200000u;
constexpr std::uint32_t kMovefileReplaceExisting = 0x1;
constexpr std::uint32_t kMovefileDelayUntilReboot = 0x4;
// Counts the closing null, which leaves 259 characters for the path.
constexpr std::uint32_t kMaxPath = 260;

// Shell
constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x40;
constexpr std::uint32_t kSeeMaskFlagNoUi = 0x400;
constexpr int kCsidlCommonAppdata = 0x23;

// Processes and waiting
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0x0;
constexpr std::uint32_t kWaitTimeout = 0x102;
// A process may also end with 259 itself, so only a wait on its handle tells the two apart.
constexpr std::uint32_t kStillActive = 259;  // the exit code of a process still running
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr std::uint32_t kStartfUseShowWindow = 0x1;
constexpr std::uint32_t kPmRemove = 0x1;

// Languages and locales
constexpr std::uint16_t kLangEnglishUs = 1033;
constexpr std::uint16_t kLangJapanese = 1041;
// The low ten bits of a language identifier: 1041 is 0x411, and 0x411 & 0x3FF is 0x11.
constexpr std::uint16_t kPrimaryLangJapanese = 0x11;
constexpr std::uint32_t kLcidSpanishTraditional = 1034;
// Both Spanish sorts share the primary language 0x0A (0x40A and 0xC0A), so only the whole value
// separates them.
constexpr std::uint32_t kLcidSpanishModern = 3082;

}  // namespace win

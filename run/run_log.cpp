#include "run/run_log.h"

#include <cstdio>

#include "platform/win_constants.h"
#include "run/plain_file.h"

namespace run {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";
// The lock is one byte far beyond any log's end, so that it guards the
// writers of the file without being in the way of a write.
constexpr std::uint64_t kLockOffset = 0x7FFFFFFFFFFFFFFEull;
constexpr std::uint64_t kLockLength = 1;
// Appending only: every write lands at the end, also when several runs
// share the file; others may read it meanwhile. Read access lets the
// writers lock.
constexpr std::uint32_t kLogAccess = win::kGenericRead | win::kFileAppendData;
constexpr std::uint32_t kLogShare = win::kFileShareRead | win::kFileShareWrite;
// A name there for the create and gone for the open, this often, is a link
// to nothing.
constexpr int kOpenTries = 3;

std::string ClockText(const platform::LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", t.hour, t.minute, t.second,
                t.milliseconds);
  return text;
}

std::string DateText(const platform::LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.year, t.month, t.day);
  return text;
}

}  // namespace

RunLog& NoRunLog() {
  static RunLog none;
  return none;
}

platform::ErrorOr<platform::UniqueKernelHandle> RunLog::OpenForAppending(const std::string& path,
                                                                         Opening how) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (how == Opening::kAppend) {
      // Opened as itself and looked at before anything is written.
      platform::ErrorOr<platform::UniqueKernelHandle> existing =
          os_->CreateFileA(path, kLogAccess, kLogShare, win::kOpenExisting,
                           win::kFileFlagBackupSemantics | win::kFileFlagOpenReparsePoint);
      if (existing) {
        const std::string cause = NotPlainFileCause(*os_, existing->get(), path);
        if (cause.empty())
          return existing;
        refusal_ = "it is not a plain file: " + cause;
        return platform::WinError{win::kErrorAccessDenied};
      }
      if (existing.error() != win::kErrorFileNotFound)
        return existing;
    }
    // Made new, so that nothing planted at the name is written through.
    platform::ErrorOr<platform::UniqueKernelHandle> made =
        os_->CreateFileA(path, kLogAccess, kLogShare, win::kCreateNew, win::kFileAttributeNormal);
    if (made || how == Opening::kNew ||
        (made.error() != win::kErrorFileExists && made.error() != win::kErrorAlreadyExists)) {
      return made;
    }
  }
  refusal_ = "it is not a plain file: it is there, but cannot be opened (a link to nothing)";
  return platform::WinError{win::kErrorAccessDenied};
}

platform::Status RunLog::OpenFile(const std::string& path, Opening how) {
  refusal_.clear();
  if (os_ == nullptr || path.empty())
    return platform::WinError{win::kErrorInvalidParameter};
  platform::ErrorOr<platform::UniqueKernelHandle> file = OpenForAppending(path, how);
  if (!file)
    return platform::WinError{file.error()};
  if (!*file)
    return platform::WinError{win::kErrorInvalidParameter};
  // A new or empty file starts with the byte order mark; a log that grows
  // over many runs keeps its one. Under the lock, so that of two runs that
  // find it empty only the first writes one.
  const platform::Status locked = os_->LockFileEx(file->get(), kLockOffset, kLockLength);
  const platform::ErrorOr<platform::FileAttributeData> existing = os_->GetFileAttributesExA(path);
  const bool startsEmpty = !existing || existing->size == 0;
  const platform::Status bom =
      startsEmpty ? os_->WriteFile(file->get(), kUtf8Bom) : platform::Success();
  if (locked)
    (void)os_->UnlockFileEx(file->get(), kLockOffset, kLockLength);
  if (!bom)
    return bom;
  file_ = std::move(*file);
  processId_ = os_->GetCurrentProcessId();
  return platform::Success();
}

platform::Status RunLog::WriteLocked(const std::string& bytes) {
  // A lock that cannot be had still leaves the line better written than lost.
  const platform::Status locked = os_->LockFileEx(file_.get(), kLockOffset, kLockLength);
  const platform::Status written = os_->WriteFile(file_.get(), bytes);
  if (locked)
    (void)os_->UnlockFileEx(file_.get(), kLockOffset, kLockLength);
  return written;
}

void RunLog::WriteToFile(const std::string& text, const std::string& utf8Tail) {
  const std::string line =
      ClockText(os_->GetLocalTime()) + "  [" + std::to_string(processId_) + "] " + text;
  // Should a text not convert, its own bytes are still better than nothing.
  const std::string utf8 = os_->AnsiToUtf8(line).value_or(line) + utf8Tail + kLineEnd;
  if (!WriteLocked(utf8))
    file_.reset();
}

void RunLog::Write(const std::string& text) {
  if (!enabled())
    return;
  const std::string line = text::OneLine(text);
  if (file_)
    WriteToFile(line);
  if (echo_)
    os_->WriteStdout(line + kLineEnd);
}

void RunLog::WriteHeader(const std::string& program, const std::string& version) {
  if (!enabled())
    return;
  const platform::LocalTime now = os_->GetLocalTime();
  Write("==== " + program + " " + version + ", run of " + DateText(now) + " " +
        ClockText(now).substr(0, 8));
  // The file has the command line as it was given; the ANSI one may hold
  // look-alikes of what was typed.
  const std::string commandLine = "Command line: ";
  if (file_)
    WriteToFile(commandLine, text::OneLine(os_->GetCommandLineUtf8()));
  if (echo_)
    os_->WriteStdout(text::OneLine(commandLine + os_->GetCommandLineA()) + kLineEnd);
  Write("System locale " + std::to_string(os_->GetSystemDefaultLCID()) + ", UI language " +
        std::to_string(os_->GetThreadUILanguage()) + ", ANSI code page " +
        std::to_string(os_->GetAnsiCodePage().id()));
}

void RunLog::WriteResult(const std::string& line) {
  Write(line);
  if (os_ != nullptr && resultToStdout_ && !echo_)
    os_->WriteStdout(line + kLineEnd);
}

void RunLog::NoteCause(const std::string& text) {
  if (os_ != nullptr)
    cause_ = text;  // the result line escapes its line breaks
}

void RunLog::WriteCause(const std::string& text) {
  Write(text);
  NoteCause(text);
}

std::string RunLog::ErrorText(std::uint32_t error) {
  std::string text = "error " + std::to_string(error);
  // The system's text is read only where someone will see it.
  if (!enabled() && !(os_ != nullptr && resultToStdout_))
    return text;
  const platform::ErrorOr<std::string> message = os_->FormatMessageA(error);
  if (message && !message->empty())
    text += " (" + *message + ")";
  return text;
}

std::uint32_t RunLog::Ticks() {
  return enabled() ? os_->GetTickCount() : 0;
}

}  // namespace run

#include "common/run_log.h"

#include <cstdio>

#include "common/win_constants.h"

namespace common {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";

std::string ClockText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", t.hour, t.minute, t.second,
                t.milliseconds);
  return text;
}

std::string DateText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.year, t.month, t.day);
  return text;
}

}  // namespace

RunLog& NoRunLog() {
  static RunLog none;
  return none;
}

bool RunLog::OpenFile(const std::string& path) {
  if (os_ == nullptr || path.empty())
    return false;
  // A new or empty file starts with the byte order mark; a log that grows
  // over many runs keeps its one.
  const ErrorOr<FileAttributeData> existing = os_->GetFileAttributesExA(path);
  const bool startsEmpty = !existing || existing->size == 0;
  // Appending only: every write lands at the end, also when two runs (one
  // program after the other, or both at once) share the file; others may
  // read it meanwhile.
  ErrorOr<UniqueKernelHandle> file =
      os_->CreateFileA(path, win::kFileAppendData, win::kFileShareRead | win::kFileShareWrite,
                       win::kOpenAlways, win::kFileAttributeNormal);
  if (!file || !*file)
    return false;
  if (startsEmpty && !os_->WriteFile(file->get(), kUtf8Bom))
    return false;
  file_ = std::move(*file);
  return true;
}

void RunLog::WriteToFile(const std::string& text) {
  const std::string line = ClockText(os_->GetLocalTime()) + "  " + text;
  // Should a text not convert, its own bytes are still better than nothing.
  const std::string utf8 = os_->AnsiToUtf8(line).value_or(line) + kLineEnd;
  if (!os_->WriteFile(file_.get(), utf8))
    file_.reset();
}

void RunLog::Write(const std::string& text) {
  if (!enabled())
    return;
  const std::string line = OneLine(text);
  if (file_)
    WriteToFile(line);
  if (echo_)
    os_->WriteStdout(line + kLineEnd);
}

void RunLog::WriteHeader(const std::string& program, const std::string& version) {
  if (!enabled())
    return;
  const LocalTime now = os_->GetLocalTime();
  Write("==== " + program + " " + version + ", run of " + DateText(now) + " " +
        ClockText(now).substr(0, 8));
  Write("Command line: " + os_->GetCommandLineA());
  Write("System locale " + std::to_string(os_->GetSystemDefaultLCID()) + ", UI language " +
        std::to_string(os_->GetThreadUILanguage()) + ", ANSI code page " +
        std::to_string(os_->GetAnsiCodePage().id()));
}

std::string RunLog::ErrorText(std::uint32_t error) {
  std::string text = "error " + std::to_string(error);
  if (!enabled())
    return text;
  const ErrorOr<std::string> message = os_->FormatMessageA(error);
  if (message && !message->empty())
    text += " (" + *message + ")";
  return text;
}

std::uint32_t RunLog::Ticks() {
  return enabled() ? os_->GetTickCount() : 0;
}

}  // namespace common

// What a run decided and did, for the administrator who collects it: a
// plain-text file (UTF-8 with a BOM, CR LF lines, appended to) and, for a
// what-if run, standard output.
#pragma once

#include <cstdint>
#include <string>

#include "common/log_text.h"
#include "common/platform.h"

namespace common {

class RunLog {
 public:
  // A log that writes nowhere: its statements make no platform call at all.
  RunLog() = default;
  // Writes through `os` once a file is opened or the echo is on.
  explicit RunLog(Platform& os) : os_(&os) {}
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Appends to the file from now on. A file that cannot be opened leaves
  // the log as it was; a write that fails ends the file's part.
  bool OpenFile(const std::string& path);
  // Every statement also goes to standard output, without its time.
  void EchoToStandardOutput() { echo_ = true; }

  bool enabled() const { return os_ != nullptr && (file_ || echo_); }
  bool echoes() const { return os_ != nullptr && echo_; }

  // One statement, its text in the ANSI code page; line breaks in it become
  // blanks, so that each statement stays one line.
  void Write(const std::string& text);
  // The run's header: program, version, date and time, command line, system
  // locale, UI language and code page.
  void WriteHeader(const std::string& program, const std::string& version);

  // "error 5 (Access is denied.)", the system's text where it has one.
  std::string ErrorText(std::uint32_t error);
  // The tick counter in milliseconds; 0 in a log that writes nowhere, so that
  // a run without a log reads no clock.
  std::uint32_t Ticks();

 private:
  void WriteToFile(const std::string& text);

  Platform* os_ = nullptr;
  UniqueKernelHandle file_;
  bool echo_ = false;
};

// The log of callers that keep none.
RunLog& NoRunLog();

}  // namespace common

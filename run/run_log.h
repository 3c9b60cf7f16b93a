// What a run decided and did, for the administrator who collects it: a
// plain-text file (UTF-8 with a BOM, CR LF lines, appended to, each line
// with the time and the process id) and, for a what-if run, standard output.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "text/log_text.h"
#include "whatif/plan_sink.h"

namespace run {

class RunLog final : public whatif::PlanSink {
 public:
  // A log that writes nowhere: its statements make no platform call at all.
  RunLog() = default;
  // Writes through `os` once a file is opened or the echo is on.
  explicit RunLog(platform::Platform& os) : os_(&os) {}
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // How the file is opened: appended to where it is there, or made new.
  enum class Opening {
    kAppend,  // a plain file there is appended to, or one is made
    kNew,     // only a file made now: ERROR_FILE_EXISTS where one is there
  };
  // Writes to the file from now on. A file that cannot be opened leaves the
  // log as it was and gives the Windows error; a write that fails ends the
  // file's part. What stands at the path and is not a plain file of one
  // link (a link, a folder) is never written through: the open fails with
  // ERROR_ACCESS_DENIED and refusal() says what it is.
  platform::Status OpenFile(const std::string& path, Opening how = Opening::kAppend);
  const std::string& refusal() const { return refusal_; }
  // Every statement also goes to standard output, without its time.
  void EchoToStandardOutput() { echo_ = true; }
  // The result line also goes to standard output, as the last line there.
  void ResultToStandardOutput() { resultToStdout_ = true; }

  bool enabled() const { return os_ != nullptr && (file_ || echo_); }
  // Whether a result line will carry the cause: the log's, or the one on
  // standard output.
  bool reportsCause() const { return enabled() || (os_ != nullptr && resultToStdout_); }
  bool echoes() const { return os_ != nullptr && echo_; }

  // One statement, its text in the ANSI code page; line breaks in it become
  // blanks, so that each statement stays one line.
  void Write(const std::string& text);
  // A statement of a change the run made: `planned` where the log is a
  // plan, since nothing was made there.
  void WriteDone(const std::string& done, const std::string& planned) {
    Write(speaksOfPlans_ ? planned : done);
  }
  // A what-if run's plan: the changes the logic reports are only planned
  // from now on, and each step is a statement.
  void StartPlan() override { speaksOfPlans_ = true; }
  void WritePlanStep(const std::string& step) override { Write(step); }
  // The run's header: program, version, date and time, command line, system
  // locale, UI language and code page.
  void WriteHeader(const std::string& program, const std::string& version);
  // The run's last statement, on standard output too where that is asked.
  void WriteResult(const std::string& line);

  // What decided a failure, in a few words with its values; the latest
  // counts, as the programs' results do. Kept in every real run's log, also
  // one that writes nowhere, for the result line, as it was given: the line
  // escapes what it holds.
  void NoteCause(const std::string& text);
  // A statement that is also the cause.
  void WriteCause(const std::string& text);
  const std::string& cause() const { return cause_; }

  // "error 5 (Access is denied.)", the system's text where it has one.
  std::string ErrorText(std::uint32_t error);
  // The tick counter in milliseconds; 0 in a log that writes nowhere, so that
  // a run without a log reads no clock.
  std::uint32_t Ticks();

 private:
  // `utf8Tail` follows the converted text as it is.
  void WriteToFile(const std::string& text, const std::string& utf8Tail = std::string());
  // One write per line under a lock that every run writing the file takes:
  // an append alone is not one step everywhere (Wine loses lines).
  platform::Status WriteLocked(const std::string& bytes);
  // The file at `path` for appending, where it is plain, or made new.
  platform::ErrorOr<platform::UniqueKernelHandle> OpenForAppending(const std::string& path,
                                                                   Opening how);

  platform::Platform* os_ = nullptr;
  platform::UniqueKernelHandle file_;
  std::uint32_t processId_ = 0;
  bool echo_ = false;
  bool resultToStdout_ = false;
  bool speaksOfPlans_ = false;
  std::string cause_;
  std::string refusal_;
};

// The log of callers that keep none.
RunLog& NoRunLog();

}  // namespace run

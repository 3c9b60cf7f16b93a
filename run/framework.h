// The small application framework both programs start on: start-up, the
// string table in the user's language, and message boxes captioned with the
// program's own name.
#pragma once

#include <cstdint>
#include <string>

#include "messages/run_messages.h"
#include "platform/platform.h"
#include "run/run_log.h"

namespace run {

// "Fatal error : the initialisation of MFC failed." in Shift_JIS, as both
// programs write it to standard output when start-up fails.
inline constexpr const auto& kFrameworkInitFailureText =
    run::messages::kFrameworkInitFailureTextCp932;

class Framework {
 public:
  explicit Framework(platform::Platform& os) : os_(os) {}

  // Takes the program's module, no previous instance, the command line and
  // the show state. Fails when the program's own module cannot be named.
  bool AfxWinInit(platform::ModuleHandle instance, const std::string& commandLine, int showCommand);

  // The program's file name without folder and extension.
  const std::string& AppTitle() const { return appTitle_; }

  // The entry in Japanese where the thread's UI language is Japanese, in
  // English otherwise; empty text when the table has no such entry.
  std::string LoadResourceString(std::uint32_t id);

  // Modal, no owner, the application title as caption. An OK box that names
  // no icon gets the exclamation icon. Where boxes are off, the text goes to
  // the log and, as one line, to standard output, and the answer is OK.
  int AfxMessageBox(const std::string& text, std::uint32_t type);

  // Every message is written to `log`; with `showBoxes` false none is shown.
  void RouteMessages(RunLog& log, bool showBoxes);

 private:
  platform::Platform& os_;
  RunLog* log_ = &NoRunLog();
  bool showBoxes_ = true;
  platform::ModuleHandle instance_{};
  std::string appTitle_;
};

}  // namespace run

// packcheck: checks an add-on package or a language pack folder before it ships.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "common/win32_platform.h"
#endif
#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/package_check.h"
#include "program_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: packcheck [--json] [--host DESCRIPTION] [--args \"LOCALE ...\"] FOLDER\n"
    "\n"
    "Checks a package folder: an add-on (Ambrel.ini beside Ambrel.exe) or a\n"
    "language pack (Tessaly.ini and SRC beside Corvenna.exe). Reads the settings\n"
    "file the way the programs read it and reports each finding as\n"
    "  FILE:LINE: error|warning|note: TEXT [CODE]\n"
    "\n"
    "  --json              the same findings (and predictions) as one JSON object\n"
    "  --host DESCRIPTION  also predicts the exit code and messages on such a host:\n"
    "                      version=3.2.1,feature=Full,locale=1041 (the host's\n"
    "                      DisplayVersion, InstallFeature and system locale; a name\n"
    "                      left out is a value the host lacks), guid=CODE (default\n"
    "                      Tarnwick's), folder=C:\\...\\ (its install folder),\n"
    "                      installed=no (no uninstall entry). Locale defaults to 1033.\n"
    "  --args \"1041 1033\"  Corvenna's command line (locale numbers) to check and\n"
    "                      to predict with\n"
    "  --expect-exit N     with --host: exit status 2 when a prediction is not N\n"
    "  --version           prints packcheck's version, the same as the programs'\n"
    "\n"
    "Exit status: 0 clean (notes only), 1 warnings, 2 errors, 3 usage.\n";

struct Arguments {
  bool json = false;
  std::optional<std::string> host;
  std::optional<std::string> args;
  std::optional<int> expectExit;
  std::string folder;
  int folderIndex = 0;  // in argv
};

// The folder's name as UTF-8. The ANSI arguments of Windows hold only what
// the code page holds: a Japanese name on an English system comes as "??",
// and a name with A-macron as the folder named with A beside it.
std::string FolderUtf8(const Arguments& parsed) {
#ifdef _WIN32
  const std::vector<std::string> wide = common::Utf8Arguments();
  const auto index = static_cast<std::size_t>(parsed.folderIndex - 1);
  if (index < wide.size())
    return wide[index];
#endif
  return parsed.folder;
}

std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& error) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      parsed.json = true;
    } else if ((arg == "--host" || arg == "--args") && i + 1 < argc) {
      (arg == "--host" ? parsed.host : parsed.args) = argv[++i];
    } else if (arg == "--expect-exit" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        error = "--expect-exit: N must be a decimal number, such as 0";
        return std::nullopt;
      }
      parsed.expectExit = std::stoi(value);
    } else if (arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return std::nullopt;
    } else if (parsed.folder.empty()) {
      parsed.folder = arg;
      parsed.folderIndex = i;
    } else {
      error = "one folder only";
      return std::nullopt;
    }
  }
  if (parsed.folder.empty()) {
    error = "no folder given";
    return std::nullopt;
  }
  if (parsed.expectExit && !parsed.host) {
    error = "--expect-exit needs --host: it compares the predicted exit code";
    return std::nullopt;
  }
  return parsed;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

std::string PredictionLine(const std::string& folder, const packcheck::Prediction& prediction,
                           const std::string& hostText) {
  std::string line = packcheck::ShownPath(folder, "") + ": note: on the host " + hostText + " " +
                     prediction.program + " ends with exit code " +
                     std::to_string(prediction.exitCode);
  if (prediction.messages.empty()) {
    line += " and shows no message";
  } else {
    for (std::size_t i = 0; i < prediction.messages.size(); ++i)
      line += (i == 0 ? " and shows \"" : ", then \"") + Escaped(prediction.messages[i]) + "\"";
  }
  if (!prediction.assumption.empty())
    line += ", provided that " + prediction.assumption;
  return line + " [host-outcome]";
}

std::string PredictionJson(const packcheck::Prediction& prediction) {
  std::string messages;
  for (const std::string& message : prediction.messages)
    messages += (messages.empty() ? "" : ",") + packcheck::JsonString(message);
  return "{\"program\":" + packcheck::JsonString(prediction.program) +
         ",\"exitCode\":" + std::to_string(prediction.exitCode) + ",\"messages\":[" + messages +
         "],\"assumption\":" + packcheck::JsonString(prediction.assumption) + "}";
}

// A build pipeline fails on a prediction other than the one it expects.
int ExpectedExitStatus(int status, const packcheck::CheckReport& report,
                       const std::optional<int>& expected) {
  if (!expected)
    return status;
  for (const packcheck::Prediction& prediction : report.predictions) {
    if (prediction.exitCode != *expected)
      return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "packcheck " TARNWICK_VERSION_TEXT "\n";
      return 0;
    }
  }
  std::string error;
  std::optional<Arguments> parsed = ParseArguments(argc, argv, error);
  // The findings name the package's files in UTF-8; so is the folder.
  if (parsed)
    parsed->folder = FolderUtf8(*parsed);
  packcheck::CheckOptions options;
  if (parsed && parsed->host) {
    options.host = packcheck::ParseHostDescription(*parsed->host, error);
    if (!options.host) {
      std::cerr << "packcheck: " << error << "\n";
      return 3;
    }
  }
  if (!parsed) {
    std::cerr << "packcheck: " << error << "\n\n" << kUsage;
    return 3;
  }
  if (parsed->args)
    options.args = packcheck::SplitArguments(*parsed->args);

  const packcheck::CheckReport report =
      packcheck::CheckPackage(std::filesystem::u8path(parsed->folder), options);
  const int status =
      ExpectedExitStatus(packcheck::ExitStatus(report.findings), report, parsed->expectExit);
  if (parsed->json) {
    std::string findings;
    for (const packcheck::Finding& finding : report.findings)
      findings += (findings.empty() ? "" : ",") + packcheck::FindingJson(parsed->folder, finding);
    std::string predictions;
    for (const packcheck::Prediction& prediction : report.predictions)
      predictions += (predictions.empty() ? "" : ",") + PredictionJson(prediction);
    std::cout << "{\"folder\":" << packcheck::JsonString(parsed->folder) << ",\"status\":" << status
              << ",\"findings\":[" << findings << "],\"predictions\":[" << predictions << "]}\n";
  } else {
    for (const packcheck::Finding& finding : report.findings)
      std::cout << packcheck::FormatFinding(parsed->folder, finding) << "\n";
    for (const packcheck::Prediction& prediction : report.predictions)
      std::cout << PredictionLine(parsed->folder, prediction, *parsed->host) << "\n";
  }
  return status;
}

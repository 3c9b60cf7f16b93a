// packcheck: checks an add-on package or a language pack folder before it ships.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#endif
#include "packcheck/detection_rule.h"
#include "packcheck/findings.h"
#include "packcheck/host_description.h"
#include "packcheck/json_output.h"
#include "packcheck/json_text.h"
#include "packcheck/package_check.h"
#include "packcheck/prediction_text.h"
#include "packcheck/sarif_output.h"
#include "program_version.h"

namespace {

// The exit statuses listed at the end are what scripts rely on; keep them in step with the returns
// in main and with kExpectationMissed.
constexpr char kUsage[] =
    "Usage: packcheck [--json|--sarif] [--host DESCRIPTION] [--args \"ARGUMENTS\"]\n"
    "                 [--expect-exit N] FOLDER\n"
    "       packcheck --detection [--host DESCRIPTION] FOLDER\n"
    "\n"
    "Checks a package folder: an add-on (Ambrel.ini beside Ambrel.exe) or a\n"
    "language pack (Tessaly.ini and SRC beside Corvenna.exe). Reads the settings\n"
    "file the way the programs read it and reports each finding as\n"
    "  FILE:LINE: error|warning|note: TEXT [CODE]\n"
    "\n"
    "  --json              the same findings (and predictions) as one JSON object\n"
    "                      (UTF-8; docs/packcheck-json.schema.json)\n"
    "  --sarif             the same as a SARIF 2.1.0 log for code-scanning tools\n"
    "  --host DESCRIPTION  also predicts the exit code and messages on such a host:\n"
    "                      version=3.2.1,feature=Full,locale=1041 (the host's\n"
    "                      DisplayVersion, InstallFeature and system locale; a name\n"
    "                      left out is a value the host lacks), guid=CODE (default\n"
    "                      Tarnwick's), folder=C:\\...\\ (its install folder),\n"
    "                      start=C:\\...\\ (the folder the package folder runs in;\n"
    "                      default C:\\), installed=no (no uninstall entry),\n"
    "                      inuse=REL1;REL2 (installed files the host holds open),\n"
    "                      open.EXT=PROGRAM (the program the shell opens such a\n"
    "                      file with; empty: none; Windows' defaults otherwise).\n"
    "                      Locale defaults to 1033.\n"
    "  --args \"...\"        the program's command line to check and to predict\n"
    "                      with: Corvenna's locale numbers (\"1041 1033\") or\n"
    "                      Ambrel's /q, and both programs' /qn, /log=FILE,\n"
    "                      /whatif and /restartexitcode=N, Corvenna's\n"
    "                      /replaceatrestart and /transacted\n"
    "  --expect-exit N     with --host: exit status 4, and one line on standard\n"
    "                      error, when a prediction is not N\n"
    "  --detection         prints the registry key that the package's successful\n"
    "                      run with /receipt writes, and the detection rules that\n"
    "                      find it, for a deployment tool; nothing is checked\n"
    "  --version           prints packcheck's version, the same as the programs'\n"
    "\n"
    "Exit status: 0 clean (notes only), 1 warnings, 2 errors, 3 usage,\n"
    "4 a prediction other than --expect-exit's.\n";

// The two indexes remember where a text stood in argv, so that main can fetch it again as UTF-8
// through ArgumentUtf8. `args` has no index and stays as argv gave it. An empty optional means the
// option was not given, which differs from one given with an empty text.
struct Arguments {
  bool json = false;
  bool sarif = false;
  bool detection = false;
  std::optional<std::string> host;
  std::optional<std::string> args;
  std::optional<int> expectExit;
  std::string folder;
  int folderIndex = 0;  // in argv
  int hostIndex = 0;    // in argv
};

// An argument as UTF-8 (argv[index]). The ANSI arguments of Windows hold
// only what the code page holds: a Japanese name on an English system comes
// as "??", and a name with A-macron as the folder named with A beside it.
std::string ArgumentUtf8(int index, const std::string& ansi) {
#ifdef _WIN32
  const std::vector<std::string> wide = platform::Utf8Arguments();
  // The wide list starts after the program name, so argv[1] is wide[0]. For index 0 the
  // subtraction wraps to a huge number, which the test on `index` keeps out of use. When the lists
  // do not match, the ANSI text is the fallback.
  const auto at = static_cast<std::size_t>(index - 1);
  if (index > 0 && at < wide.size())
    return wide[at];
#else
  (void)index;
#endif
  return ansi;
}

// Gives nothing on the first mistake and then always sets `error`, which main prints above the
// usage. Options may come in any order and before or after the folder; of a repeated --host,
// --args or --expect-exit the last one counts.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& error) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json" || arg == "--sarif") {
      (arg == "--json" ? parsed.json : parsed.sarif) = true;
    } else if (arg == "--detection") {
      parsed.detection = true;
    } else if ((arg == "--host" || arg == "--args") && i + 1 < argc) {
      // The index is taken before `++i` below moves on to the value, hence i + 1.
      if (arg == "--host")
        parsed.hostIndex = i + 1;
      (arg == "--host" ? parsed.host : parsed.args) = argv[++i];
    } else if (arg == "--expect-exit" && i + 1 < argc) {
      const std::string value = argv[++i];
      // At most nine digits, so the largest value, 999999999, is within int and stoi cannot throw.
      // Signs and blanks are refused by the digit test.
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
  // Combinations are tested after the loop, since only then is it known which options were given,
  // whatever their order.
  if (parsed.detection && (parsed.json || parsed.sarif || parsed.args || parsed.expectExit)) {
    error = "--detection takes only --host and the folder";
    return std::nullopt;
  }
  if (parsed.json && parsed.sarif) {
    error = "--json or --sarif, not both";
    return std::nullopt;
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

// A build pipeline stops on a prediction other than the one it expects,
// told apart from the package's own errors by a status of its own.
constexpr int kExpectationMissed = 4;

// A missed expectation replaces the status from the findings, even an error status of 2. The first
// prediction that differs decides, and with no predictions the status stays as it is. The message
// goes to standard error, so JSON or SARIF on standard output stays intact.
int ExpectedExitStatus(int status, const packcheck::CheckReport& report,
                       const std::optional<int>& expected) {
  if (!expected)
    return status;
  for (const packcheck::Prediction& prediction : report.predictions) {
    if (prediction.exitCode != *expected) {
      std::cerr << "packcheck: " << prediction.program << " is predicted to end with exit code "
                << prediction.exitCode << ", not " << *expected << " as --expect-exit asks\n";
      return kExpectationMissed;
    }
  }
  return status;
}

}  // namespace

// Runs in a fixed order: help and version, parsing, arguments to UTF-8, the host description, then
// either the detection rule or the full check with one of three output forms.
int main(int argc, char** argv) {
  // Searched for before parsing, so --help and --version work without a folder and beside
  // arguments that would be refused. The first of them on the command line wins.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      // The version macro has to be a string literal, as it is joined to the texts around it at
      // compile time.
      std::cout << "packcheck " TARNWICK_VERSION_TEXT "\n";
      return 0;
    }
  }
  std::string error;
  std::optional<Arguments> parsed = ParseArguments(argc, argv, error);
  // The findings name the package's files in UTF-8; so are the folder and
  // the host's names.
  if (parsed) {
    // Must come before ParseHostDescription and u8path below, which both get these texts as UTF-8.
    parsed->folder = ArgumentUtf8(parsed->folderIndex, parsed->folder);
    if (parsed->host)
      parsed->host = ArgumentUtf8(parsed->hostIndex, *parsed->host);
  }
  packcheck::CheckOptions options;
  if (parsed && parsed->host) {
    // A bad description ends with status 3 like other usage errors, but without the long usage
    // text, so the message stays easy to see.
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
  // Ends here in both cases: no package check runs, and status 2 means that no rule could be made,
  // with the reason on standard error.
  if (parsed->detection) {
    // u8path is needed because the folder is UTF-8 by now; a path built from the plain string
    // would be read in the ANSI code page on Windows.
    const std::optional<packcheck::DetectionRule> rule =
        packcheck::DetectionFor(std::filesystem::u8path(parsed->folder), options.host, error);
    if (!rule) {
      std::cerr << "packcheck: " << error << "\n";
      return 2;
    }
    std::cout << rule->text;
    return 0;
  }
  if (parsed->args)
    options.args = packcheck::SplitArguments(*parsed->args);

  const packcheck::CheckReport report =
      packcheck::CheckPackage(std::filesystem::u8path(parsed->folder), options);
  // Settled before any output, because the JSON object carries the same number that the process
  // returns.
  const int status =
      ExpectedExitStatus(packcheck::ExitStatus(report.findings), report, parsed->expectExit);
  if (parsed->json) {
    std::cout << packcheck::ReportJson(parsed->folder, report, status) << "\n";
  } else if (parsed->sarif) {
    std::cout << packcheck::ReportSarif(parsed->folder, report, parsed->host.value_or("")) << "\n";
  } else {
    // UTF-8, as --json writes: the file's ANSI texts converted, a byte that
    // does not convert as \xNN.
    bool escaped = false;
    // Uses the code page the check reported for this package, so texts quoted from an ANSI
    // settings file come out readable beside the checker's own.
    const auto utf8 = [&report, &escaped](const std::string& line) {
      return packcheck::Utf8Text(line, report.codePage, escaped);
    };
    // Copied on purpose: the report is const, and only the text of the copy is converted before it
    // is formatted.
    for (packcheck::Finding finding : report.findings) {
      finding.text = utf8(finding.text);
      std::cout << packcheck::FormatFinding(parsed->folder, finding) << "\n";
    }
    // Reading *parsed->host relies on predictions being made only when --host was given; a change
    // that predicts without a host must change this line too.
    for (const packcheck::Prediction& prediction : report.predictions)
      std::cout << utf8(packcheck::PredictionLine(parsed->folder, prediction, *parsed->host))
                << "\n";
  }
  return status;
}

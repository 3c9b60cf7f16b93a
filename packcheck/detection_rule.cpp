/*
 * Works out which program a package folder belongs to, computes the package's digest on a
 * simulated host, and builds the text that tells a deployment tool how to detect the installed
 * package. DetectionFor does the checks and the digest, then hands the receipt key made from the
 * digest to RuleText. Failures come back as an empty result with the reason in error.
 */
#include "packcheck/detection_rule.h"

#include "packcheck/host_machine.h"
#include "packcheck/package_folder.h"
#include "platform/win_constants.h"
#include "run/install_receipt.h"
#include "run/package_digest.h"

namespace packcheck {
namespace {

constexpr std::uint32_t kJapaneseLocale = 1041;

std::string RuleText(const std::string& program, const std::string& key) {
  const std::string full = "HKEY_LOCAL_MACHINE\\" + key;
  std::string wow = key;
  // Relies on the key beginning with "SOFTWARE\": the extra part goes in at that fixed length, so
  // SOFTWARE\X becomes SOFTWARE\WOW6432Node\X. A key shorter than that would make insert throw.
  wow.insert(std::string("SOFTWARE\\").size(), "WOW6432Node\\");
  return program + " package; its successful run with /receipt writes the key\n" + "  " + full +
         "\n" + "in the registry's 32-bit view (on 64-bit Windows: HKEY_LOCAL_MACHINE\\" + wow +
         ").\n" + "\n" +
         "Registry rule: the key exists (in the 32-bit view; \"associated with a 32-bit\n"
         "application on 64-bit systems\"); or its value Program equals " +
         program +
         ".\n"
         "\n"
         "Script rule (cmd; prints a line only where the package is installed):\n"
         "  reg query \"HKLM\\" +
         key +
         "\" /v Program /reg:32 >nul 2>&1 && echo Installed\n"
         "\n"
         "Install command line:\n"
         "  " +
         program + ".exe /qn /receipt" + (program == "Ambrel" ? " /restartexitcode=3010" : "") +
         "\n";
}

}  // namespace

std::optional<DetectionRule> DetectionFor(const std::filesystem::path& path,
                                          const std::optional<HostDescription>& host,
                                          std::string& error) {
  const PackageFolder folder(path);
  if (!folder.Exists()) {
    error = "no such folder: " + path.u8string();
    return std::nullopt;
  }
  // Ambrel.ini decides first: a folder that also holds Tessaly.ini or SRC is still treated as an
  // Ambrel package.
  const bool addOn = folder.Find("Ambrel.ini").has_value();
  if (!addOn && !folder.Find("Tessaly.ini") && !folder.IsFolder("SRC")) {
    error = "neither Ambrel.ini nor Tessaly.ini nor SRC: no package of either program";
    return std::nullopt;
  }
  const std::string program = addOn ? "Ambrel" : "Corvenna";
  const run::PackageContents contents = addOn ? run::AddOnContents() : run::LanguagePackContents();
  HostDescription described = host.value_or(HostDescription{});
  // Starts out as the one error that permits another attempt, so that the loop condition holds on
  // the first pass. Any other error ends the loop at once and is reported below.
  platform::ErrorOr<std::string> digest = platform::WinError{win::kErrorNoUnicodeTranslation};
  for (int attempt = 0; attempt < 2 && !digest && digest.error() == win::kErrorNoUnicodeTranslation;
       ++attempt) {
    if (attempt == 1) {
      if (host)
        break;  // the host's own code page decides
      described.locale = kJapaneseLocale;
    }
    // Built anew for each attempt, because the second one runs with a different locale.
    HostMachine os(described, folder, program + ".exe");
    digest = run::PackageDigest(os, os.moduleDirectory(), contents);
  }
  if (!digest) {
    error = "the package's files cannot be read for the digest (error " +
            std::to_string(digest.error()) + ")";
    return std::nullopt;
  }
  return DetectionRule{program, *digest, RuleText(program, run::ReceiptKey(*digest))};
}

}  // namespace packcheck

// The receipt a successful run leaves when /receipt asks for it: one
// registry key per build of a package, which a deployment tool's detection
// rule finds after the package's files are gone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace run {

// Below the vendor's key in HKLM, in the view the 32-bit programs see (on
// 64-bit Windows below WOW6432Node), beside the host's own keys: the host's
// removal takes its add-ons' receipts with it.
inline constexpr char kReceiptsKey[] = "SOFTWARE\\Velmora\\Tarnwick\\Receipts";

// The receipt's key below HKLM for a package digest; nothing but the digest's
// hexadecimal digits is joined to the fixed path.
std::string ReceiptKey(const std::string& digest);

struct Receipt {
  std::string digest;  // 64 hexadecimal digits (PackageDigest)
  std::string program;
  std::string version;
  std::string packageFolder;
  std::int32_t exitCode = 0;
  std::string resultName;
  bool restart = false;
};

// Creates (or opens) the key and writes its values: Program, Version,
// PackageFolder, ExitCode (REG_DWORD), Result, Restart (REG_DWORD) and
// Time (UTC, yyyy-MM-ddTHH:mm:ssZ). A digest that is not 64 hexadecimal
// digits writes nothing.
platform::Status WriteReceipt(platform::Platform& os, const Receipt& receipt, RunLog& log);

// A file time (100 ns steps since 1601, UTC) as yyyy-MM-ddTHH:mm:ssZ.
std::string UtcTimeText(std::uint64_t fileTime);

}  // namespace run

#include "run/install_receipt.h"

#include <cstdio>

#include "platform/win_constants.h"

namespace run {
namespace {

constexpr std::size_t kDigestDigits = 64;

bool IsDigest(const std::string& text) {
  return text.size() == kDigestDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A REG_SZ value's bytes hold its terminating NUL.
platform::Status SetText(platform::Platform& os, platform::RegKeyHandle key,
                         const std::string& name, const std::string& text) {
  return os.RegSetValueExA(key, name, win::kRegSz, text + std::string(1, '\0'));
}

platform::Status SetNumber(platform::Platform& os, platform::RegKeyHandle key,
                           const std::string& name, std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return os.RegSetValueExA(key, name, win::kRegDword, bytes);
}

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
void CivilDate(std::int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string ReceiptKey(const std::string& digest) {
  return std::string(kReceiptsKey) + "\\" + digest;
}

std::string UtcTimeText(std::uint64_t fileTime) {
  constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
  const std::int64_t seconds = static_cast<std::int64_t>(fileTime / 10000000ull) -
                               static_cast<std::int64_t>(kSecondsFrom1601To1970);
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t inDay = seconds - days * 86400;
  int year = 0;
  unsigned month = 0, day = 0;
  CivilDate(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", year, month, day,
                static_cast<unsigned>(inDay / 3600), static_cast<unsigned>(inDay / 60 % 60),
                static_cast<unsigned>(inDay % 60));
  return text;
}

platform::Status WriteReceipt(platform::Platform& os, const Receipt& receipt, RunLog& log) {
  if (!IsDigest(receipt.digest))
    return platform::WinError{win::kErrorInvalidName};
  const std::string path = ReceiptKey(receipt.digest);
  platform::ErrorOr<platform::UniqueRegKey> key = os.RegCreateKeyExA(
      platform::RegRoot::kLocalMachine, path, win::kRegOptionNonVolatile, win::kKeySetValue);
  if (!key)
    return platform::WinError{key.error()};
  const platform::RegKeyHandle handle = key->get();
  for (const platform::Status& written : {
           SetText(os, handle, "Program", receipt.program),
           SetText(os, handle, "Version", receipt.version),
           SetText(os, handle, "PackageFolder", receipt.packageFolder),
           SetNumber(os, handle, "ExitCode", static_cast<std::uint32_t>(receipt.exitCode)),
           SetText(os, handle, "Result", receipt.resultName),
           SetNumber(os, handle, "Restart", receipt.restart ? 1 : 0),
           SetText(os, handle, "Time", UtcTimeText(os.GetSystemTimeAsFileTime())),
       }) {
    if (!written)
      return written;
  }
  log.Write("Receipt: HKEY_LOCAL_MACHINE\\" + path);
  return platform::Success();
}

}  // namespace run

// One row of a program's list of exit codes (ambrel/setup_results.def,
// corvenna/installer_results.def). The program's result enum, the names the
// log and the result line give, /? and the documents' exit tables are all
// written from that list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace run {

struct ExitCodeEntry {
  std::int32_t code;
  const char* name;         // the result's name in the log and the result line
  const char* usage;        // a few words for /?
  const char* meaning;      // the documents' exit table says (Markdown)
  const char* message;      // the English text the run shows, or nullptr
  const char* messageNote;  // what the table adds after it (Markdown), or ""
};

// A list as a program hands it to the shared run.
struct ExitCodeList {
  const ExitCodeEntry* entries;
  std::size_t count;

  const ExitCodeEntry* begin() const { return entries; }
  const ExitCodeEntry* end() const { return entries + count; }
};

template <std::size_t N>
constexpr ExitCodeList ListOf(const ExitCodeEntry (&entries)[N]) {
  return {entries, N};
}

// The name of the first row with `code`, or "unknown".
constexpr const char* ExitCodeName(ExitCodeList list, std::int32_t code) {
  for (std::size_t i = 0; i < list.count; ++i) {
    if (list.entries[i].code == code)
      return list.entries[i].name;
  }
  return "unknown";
}

}  // namespace run

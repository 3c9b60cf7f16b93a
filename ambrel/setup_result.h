// The outcome of an Ambrel run; it is also the process exit code. The rows
// stand once, in setup_results.def.
#pragma once

#include <cstdint>

#include "messages/ambrel_messages.h"
#include "run/exit_code_list.h"

namespace ambrel {

enum SetupResult : std::int32_t {
#define SETUP_RESULT(name, code, usage, meaning, message, messageNote) name = (code),
#include "ambrel/setup_results.def"
#undef SETUP_RESULT
};

namespace setup_result_detail {

using namespace messages;  // the rows name their texts as the table does

// The English text of a string table entry.
constexpr const char* MessageText(std::uint32_t id) {
  return run::FindStringTableEntry(kStringTable, id)->english;
}

inline constexpr run::ExitCodeEntry kRows[] = {
#define SETUP_RESULT(name, code, usage, meaning, message, messageNote) \
  {(code), #name, usage, meaning, message, messageNote},
#include "ambrel/setup_results.def"
#undef SETUP_RESULT
};

}  // namespace setup_result_detail

// Every exit code, in the order of the list.
inline constexpr run::ExitCodeList kSetupResults = run::ListOf(setup_result_detail::kRows);

// The result's name as the log writes it.
constexpr const char* SetupResultName(SetupResult result) {
  return run::ExitCodeName(kSetupResults, result);
}

}  // namespace ambrel

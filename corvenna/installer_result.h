// The outcome of a Corvenna run; it is also the process exit code. The rows
// stand once, in installer_results.def.
#pragma once

#include <cstdint>

#include "messages/corvenna_messages.h"
#include "run/exit_code_list.h"

namespace corvenna {

// 5 and 7 are never produced.
enum InstallerResult : std::int32_t {
#define INSTALLER_RESULT(name, code, usage, meaning, message, messageNote) name = (code),
#define INSTALLER_EXIT(code, result, usage, meaning, message, messageNote)
#include "corvenna/installer_results.def"
#undef INSTALLER_RESULT
#undef INSTALLER_EXIT
};

namespace installer_result_detail {

using namespace messages;  // the rows name their texts as the table does

// The English text of a string table entry.
constexpr const char* MessageText(std::uint32_t id) {
  return run::FindStringTableEntry(kStringTable, id)->english;
}

inline constexpr run::ExitCodeEntry kRows[] = {
#define INSTALLER_RESULT(name, code, usage, meaning, message, messageNote) \
  {(code), #name, usage, meaning, message, messageNote},
#define INSTALLER_EXIT(code, result, usage, meaning, message, messageNote) \
  {(code), #result, usage, meaning, message, messageNote},
#include "corvenna/installer_results.def"
#undef INSTALLER_RESULT
#undef INSTALLER_EXIT
};

}  // namespace installer_result_detail

// Every exit code, in the order of the list.
inline constexpr run::ExitCodeList kInstallerResults = run::ListOf(installer_result_detail::kRows);

// The result's name as the log writes it.
constexpr const char* InstallerResultName(InstallerResult result) {
  return run::ExitCodeName(kInstallerResults, result);
}

}  // namespace corvenna

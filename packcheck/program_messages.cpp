/*
 * Fetches a program's message by its number and picks the Japanese or the English text; when the
 * lookup yields no entry, the result is an empty string, not an error.
 */
#include "packcheck/program_messages.h"

#include "messages/ambrel_messages.h"

namespace packcheck {
namespace {

std::string Text(const common::StringTableEntry* entry, bool japanese) {
  if (entry == nullptr)
    return std::string();
  return japanese ? entry->japanese : entry->english;
}

}  // namespace

std::string AmbrelMessage(std::uint32_t id, bool japanese) {
  return Text(common::FindStringTableEntry(ambrel::messages::kStringTable, id), japanese);
}

std::string CorvennaHostMissingMessage(bool japanese) {
  return Text(common::FindStringTableEntry(corvenna::messages::kStringTable, 104), japanese);
}

}  // namespace packcheck

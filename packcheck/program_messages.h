// The programs' messages as their boxes show them, in UTF-8, from their
// message tables.
#pragma once

#include <cstdint>
#include <string>

#include "messages/corvenna_messages.h"

namespace packcheck {

// Ambrel's string table, 102 to 106.
std::string AmbrelMessage(std::uint32_t id, bool japanese);

inline constexpr const auto& kCorvennaLocaleRejected = corvenna::messages::kLocaleRejectedText;
// Corvenna's string 104, the only one its boxes show.
inline constexpr std::uint32_t kCorvennaHostMissingId = 104;
std::string CorvennaHostMissingMessage(bool japanese);

}  // namespace packcheck

// The known name nearest to a misspelt one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace packcheck {

// Edit distance (insert, delete, replace, swap of neighbours), letters
// compared without regard to case.
std::size_t NameDistance(std::string_view a, std::string_view b);

// The nearest of the candidates, or "" when none is within `limit` edits.
std::string NearestName(std::string_view name, const std::vector<std::string>& candidates,
                        std::size_t limit);

}  // namespace packcheck

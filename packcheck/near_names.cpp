/*
 * Fills a complete edit-distance table for two names, and scans a list of candidates for the one
 * with the smallest distance inside a limit.
 */
#include "packcheck/near_names.h"

#include <algorithm>

#include "text/mbcs_text.h"

namespace packcheck {

using text::mbcs::FoldAscii;

std::size_t NameDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = FoldAscii(a[i - 1]) == FoldAscii(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two swapped neighbours cost one edit, not two replacements: "ab" against "ba" takes
      // d[0][0] + 1 = 1. The tests on i and j come first because they keep the indices from
      // dropping below zero.
      if (i > 1 && j > 1 && FoldAscii(a[i - 1]) == FoldAscii(b[j - 2]) &&
          FoldAscii(a[i - 2]) == FoldAscii(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::string NearestName(std::string_view name, const std::vector<std::string>& candidates,
                        std::size_t limit) {
  std::string best;
  // Starting one past the limit lets the strict comparison below accept a distance equal to it. On
  // a tie the earlier candidate stays.
  std::size_t bestDistance = limit + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = NameDistance(name, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace packcheck

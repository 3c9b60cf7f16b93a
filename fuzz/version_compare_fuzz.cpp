// CompareVersions must be an order: on any three texts it answers -1, 0 or
// +1, each text equals itself, swapping the two sides flips the sign, and
// the answers chain (a <= b and b <= c give a <= c, strictly when either
// step is strict).
//
// Input: the three versions, separated by NULs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ambrel/version_check.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

using ambrel::CompareVersions;

void CheckPair(const std::string& a, const std::string& b) {
  const int ab = CompareVersions(a, b);
  FUZZ_CHECK(ab == -1 || ab == 0 || ab == 1);
  FUZZ_CHECK(CompareVersions(b, a) == -ab);
}

void CheckChain(const std::string& a, const std::string& b, const std::string& c) {
  const int ab = CompareVersions(a, b);
  const int bc = CompareVersions(b, c);
  if (ab > 0 || bc > 0)
    return;
  const int ac = CompareVersions(a, c);
  FUZZ_CHECK(ac <= 0);
  if (ab < 0 || bc < 0) {
    FUZZ_CHECK(ac < 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::array<std::string, 3> v{input.Field(), input.Field(), input.Field()};

  for (const std::string& x : v)
    FUZZ_CHECK(CompareVersions(x, x) == 0);
  CheckPair(v[0], v[1]);
  CheckPair(v[1], v[2]);
  CheckPair(v[0], v[2]);
  // Every order of the three, so that each may stand in the middle.
  constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : kOrders)
    CheckChain(v[o[0]], v[o[1]], v[o[2]]);
  return 0;
}

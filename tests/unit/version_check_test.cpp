/*
 * Checks how two dotted version strings are ordered, and how an installed product's DisplayVersion
 * is judged against the lowest and highest version a setup accepts. Tables of cases feed two
 * parameterized tests, so a new case is normally one more row. The string pairs go straight to
 * CompareVersions. The range rows each get a fresh fake platform with the product's key in its
 * registry, and also say whether that registry may be opened at all. A random test then checks the
 * rules of an order that no table of pairs can cover.
 */
#include "ambrel/version_check.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace ambrel {
namespace {

// `expected` is matched exactly, so the comparison has to return -1, 0 or 1 and not just a value
// of the right sign.
struct CompareCase {
  std::string a, b;
  int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CompareCase.
void PrintTo(const CompareCase& c, std::ostream* out) {
  *out << "\"" << c.a << "\" vs \"" << c.b << "\"";
}

// Holds no state. Each instantiation below runs the same test body under a prefix that names the
// rule its rows show.
class CompareVersionsTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionsTest, OrdersDottedParts) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " against " << c.b;
}

// "3.10.0" is above "3.9.0" because 10 > 9, where a comparison of text would stop at '1' < '9' and
// say the opposite. In "1.x.3" against "1.y.4" the middle parts both read as 0, so 3 < 4 decides.
INSTANTIATE_TEST_SUITE_P(
    PartsAsNumbers, CompareVersionsTest,
    testing::Values(CompareCase{"1.2.3", "1.2.3", 0}, CompareCase{"3.10.0", "3.9.0", 1},
                    CompareCase{"3.9.0", "3.10.0", -1}, CompareCase{"4.0.0", "3.99.99", 1},
                    CompareCase{"3.99.99", "4.0.0", -1}, CompareCase{"1.x.3", "1.y.4", -1},
                    CompareCase{"10", "9", 1}, CompareCase{"-1", "0", -1},
                    CompareCase{"0", "-1", 1}, CompareCase{" \t5", "4", 1},
                    CompareCase{"+5", "4", 1}));

// Parts that read as the same number are equal, whatever their text: an order
// in which no two versions are each earlier than the other.
INSTANTIATE_TEST_SUITE_P(
    SameNumberDifferentText, CompareVersionsTest,
    testing::Values(CompareCase{"01", "1", 0}, CompareCase{"1", "01", 0},
                    CompareCase{"3.01.0", "3.1.0", 0}, CompareCase{"3.1.0", "3.01.0", 0},
                    CompareCase{"4.0", "4.00", 0}, CompareCase{"4.00", "4.0", 0},
                    CompareCase{"3.5.0 ", "3.5.0", 0}, CompareCase{"2a", "2", 0},
                    CompareCase{"x", "y", 0}, CompareCase{"+5", "5", 0},
                    CompareCase{"3.", "3.0", 0}, CompareCase{"3.01.2", "3.1.1", 1}));

INSTANTIATE_TEST_SUITE_P(MissingPartsCountAsZero, CompareVersionsTest,
                         testing::Values(CompareCase{"4", "4.0", 0}, CompareCase{"4.0", "4", 0},
                                         CompareCase{"3.1", "3.1.5", -1},
                                         CompareCase{"3.1.5", "3.1", 1},
                                         CompareCase{"3.1", "3.1.0.0", 0},
                                         CompareCase{"3.1.0.1", "3.1", 1},
                                         CompareCase{"3.1", "3.1.0.1", -1}));

// A part outside the 32-bit range is held at the nearest limit. 2147483648 becomes 2147483647 and
// so equals it; if it wrapped round to a negative number, a huge version would rank below a small
// one.
INSTANTIATE_TEST_SUITE_P(SaturatesAtTheInt32Limits, CompareVersionsTest,
                         testing::Values(CompareCase{"2147483647", "2147483646", 1},
                                         CompareCase{"2147483648", "2147483647", 0},
                                         CompareCase{"99999999999999999999", "2147483647", 0},
                                         CompareCase{"99999999999999999999", "2147483646", 1},
                                         CompareCase{"-99999999999999999999", "-2147483648", 0},
                                         CompareCase{"-99999999999999999999", "-2147483647", -1},
                                         CompareCase{"-2147483647", "-99999999999999999999", 1},
                                         CompareCase{"-2147483647", "-2147483648", 1}));

constexpr char kGuid[] = "{G}";
// Built from the same GUID that the tests put in ProductGUID, so the value planted and the key
// looked up belong to one product.
const std::string kKey = fake::HostKey(kGuid);

struct RangeCase {
  // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string max, min;
  std::optional<std::string> installed;  // "DisplayVersion"; nothing when missing
  SetupResult expected;
  // False where the bounds alone settle the answer: both are empty, or one is "NO_VERSION".
  bool registryRead;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckInstalledVersionTest : public testing::TestWithParam<RangeCase> {};

TEST_P(CheckInstalledVersionTest, JudgesTheDisplayVersionAgainstInclusiveBounds) {
  const RangeCase& c = GetParam();
  fake::FakePlatform os;
  // The key is there in every case, so a row without an installed version tests a missing value
  // and not a missing key.
  os.registry.AddKey(kKey);
  if (c.installed)
    os.registry.SetString(kKey, "DisplayVersion", *c.installed);
  SetupDefinition d;
  d.ProductGUID = kGuid;
  d.TargetVersion_Max = c.max;
  d.TargetVersion_Min = c.min;
  EXPECT_EQ(CheckInstalledVersion(os, d), c.expected);
  // Exactly one open when the registry is needed, and none when it is not.
  EXPECT_EQ(os.calls.Count(fake::Op::kRegOpenKeyExA), c.registryRead ? 1u : 0u);
  EXPECT_TRUE(os.AllHandlesClosed());
}

// Where the minimum lies above the maximum, the rows fix which bound speaks first: 3.5.0 with
// maximum 3.0.0 and minimum 4.0.0 breaks both and gives LaterVersionInstalled, while 2.0.0 breaks
// only the minimum. "no_version" in lower case is an ordinary bound that reads as 0, so 1.0 is
// above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckInstalledVersionTest,
    testing::Values(
        RangeCase{"NoRange", "", "", std::nullopt, Completed, false},
        RangeCase{"MaxOnlyEqual", "3.5.0", "", "3.5.0", Completed, true},
        RangeCase{"MaxOnlyAbove", "3.5.0", "", "3.5.1", LaterVersionInstalled, true},
        RangeCase{"MaxOnlyBelow", "3.5.0", "", "2.0.0", Completed, true},
        RangeCase{"MinOnlyBelow", "", "3.0.0", "2.9.9", VersionIncompatible, true},
        RangeCase{"MinOnlyEqual", "", "3.0.0", "3.0.0", Completed, true},
        RangeCase{"MinOnlyAbove", "", "3.0.0", "9.0.0", Completed, true},
        RangeCase{"MinKeyMissing", "3.5.0", "NO_VERSION", "3.0.0", VersionIncompatible, false},
        RangeCase{"MaxKeyMissing", "NO_VERSION", "3.0.0", "3.5.0", VersionIncompatible, false},
        RangeCase{"MaxKeyMissingMinEmpty", "NO_VERSION", "", "3.5.0", VersionIncompatible, false},
        RangeCase{"DisplayVersionMissing", "3.5.0", "", std::nullopt, VersionIncompatible, true},
        RangeCase{"DisplayVersionEmpty", "", "1.0", "", VersionIncompatible, true},
        RangeCase{"TenAboveNine", "3.9.0", "", "3.10.0", LaterVersionInstalled, true},
        RangeCase{"MajorAboveMax", "3.99.99", "", "4.0.0", LaterVersionInstalled, true},
        RangeCase{"MajorBelowMax", "4.0.0", "", "3.99.99", Completed, true},
        RangeCase{"LeadingZeroEqualsMin", "", "3.1.0", "3.01.0", Completed, true},
        RangeCase{"LeadingZeroEqualsMax", "3.01.0", "", "3.1.0", Completed, true},
        RangeCase{"LeadingZeroBelowMin", "", "3.1.1", "3.01.0", VersionIncompatible, true},
        RangeCase{"EqualTextNeverComparedAsNumbers", "x.y", "x.y", "x.y", Completed, true},
        RangeCase{"MinAboveMaxAbove", "3.0.0", "4.0.0", "3.5.0", LaterVersionInstalled, true},
        RangeCase{"MinAboveMaxBelow", "3.0.0", "4.0.0", "2.0.0", VersionIncompatible, true},
        RangeCase{"ShorterEqualsMax", "4.0", "", "4", Completed, true},
        RangeCase{"LongerAboveMax", "3.1", "", "3.1.5", LaterVersionInstalled, true},
        RangeCase{"ShorterBelowMin", "", "3.1.5", "3.1", VersionIncompatible, true},
        // A trailing blank does not move a version out of its own range.
        RangeCase{"UntrimmedDisplayVersion", "3.5.0", "3.5.0", "3.5.0 ", Completed, true},
        RangeCase{"LowerCaseSentinelIsABound", "no_version", "", "1.0", LaterVersionInstalled,
                  true}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// An order: for any a, b, c, cmp(a, b) == -cmp(b, a), and a <= b <= c gives a <= c.
TEST(CompareVersions, IsAnOrderOverRandomVersions) {
  // Twelve spellings of only six numbers: "0", "00", "x" and "" are all 0, and "1", "01" and "+1"
  // are all 1. Equal versions with different text therefore turn up often enough to exercise the
  // checks for equality.
  const char* parts[] = {"0", "00", "1", "01", "2", "10", "x", "", " 3", "3 ", "+1", "-1"};
  // With a fixed seed the generator gives the same sequence on each run, so a failure can be
  // repeated.
  std::mt19937 random(20261221);
  const auto version = [&] {
    std::string text = parts[random() % std::size(parts)];
    // Adds none to three further parts, so versions of different lengths meet.
    for (unsigned n = random() % 4; n > 0; --n)
      text += std::string(".") + parts[random() % std::size(parts)];
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = version(), b = version(), c = version();
    SCOPED_TRACE(testing::Message() << '"' << a << "\" \"" << b << "\" \"" << c << '"');
    const int ab = CompareVersions(a, b), bc = CompareVersions(b, c), ac = CompareVersions(a, c);
    ASSERT_EQ(ab, -CompareVersions(b, a));
    ASSERT_EQ(CompareVersions(a, a), 0);
    if (ab <= 0 && bc <= 0) {
      ASSERT_LE(ac, 0);
    }
    // Needed besides the check above, which would let a < c pass even when a and c both equal b.
    if (ab == 0 && bc == 0) {
      ASSERT_EQ(ac, 0);
    }
  }
}

TEST(CheckInstalledVersion, DisplayVersionOfAnotherTypeIsNoVersion) {
  fake::FakePlatform os;
  // The explicit length of 6 keeps the terminating zero in the data. 3.5.0 would be within the
  // maximum of 9.0, so only the value's type can cause the refusal.
  os.registry.SetValue(kKey, "DisplayVersion", win::kRegExpandSz, std::string("3.5.0\0", 6));
  SetupDefinition d;
  d.ProductGUID = kGuid;
  d.TargetVersion_Max = "9.0";
  EXPECT_EQ(CheckInstalledVersion(os, d), VersionIncompatible);
}

}  // namespace
}  // namespace ambrel

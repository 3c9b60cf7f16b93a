#include "corvenna/vek_key.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"

namespace corvenna {
namespace {

constexpr char kGuid[] = "{G}";
// The trailing backslash is part of the expected value: the repair test compares the opened
// sub-key with this string as written.
constexpr char kParent[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\";
constexpr char kVek[] = "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek";

// The list written on the parent, written out here field by field:
// interactive users (S-1-5-4) may read, administrators (S-1-5-32-544) have
// full access; 8 bytes of header, then 8 + 12 and 8 + 16 for the entries.
void ExpectVekParentAccess(const platform::DaclSecurityDescriptor& d) {
  EXPECT_EQ(d.descriptorRevision, 1u);
  EXPECT_TRUE(d.daclPresent);
  EXPECT_FALSE(d.daclDefaulted);
  EXPECT_EQ(d.aclRevision, 2u);
  EXPECT_EQ(d.aclSize, 52u);
  ASSERT_EQ(d.entries.size(), 2u);
  const std::array<std::uint8_t, 6> ntAuthority{0, 0, 0, 0, 0, 5};
  EXPECT_EQ(d.entries[0].trustee.authority, ntAuthority);
  EXPECT_EQ(d.entries[0].trustee.subAuthorities, std::vector<std::uint32_t>{4});
  EXPECT_EQ(d.entries[0].mask, 0x20019u);
  EXPECT_EQ(d.entries[0].flags, 0u);
  EXPECT_EQ(d.entries[1].trustee.authority, ntAuthority);
  EXPECT_EQ(d.entries[1].trustee.subAuthorities, (std::vector<std::uint32_t>{32, 544}));
  EXPECT_EQ(d.entries[1].mask, 0xF003Fu);
  EXPECT_EQ(d.entries[1].flags, 0u);
}

// Members are public because the case lambdas below take a VekKeyTest&; a test body, being in a
// derived class, could not reach protected members through a base reference.
class VekKeyTest : public testing::Test {
 public:
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()); }

  // The product's key exists and refuses new sub-keys.
  fake::RegKey& RefusingParent() {
    fake::RegKey& parent = os.registry.AddKey(kParent);
    parent.refuseSubKeys = true;
    return parent;
  }
  fake::FakePlatform os;
};

TEST_F(VekKeyTest, CreatesExactlyOneVekKeyBelowTheProductCode) {
  struct Case {
    const char* productCode;
    const char* keyPath;
  } cases[] = {
      {"{G}", "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek"},
      {"{G}\\", "SOFTWARE\\Velmora\\Tarnwick\\Manual\\{G}\\Vek"},
      {"", "SOFTWARE\\Velmora\\Tarnwick\\Manual\\Vek"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productCode);
    os.registry.keys.clear();
    os.calls.Clear();
    EXPECT_TRUE(RegisterVekKey(os, c.productCode));
    const auto creates = os.calls.Of<fake::Op::kRegCreateKeyExA>();
    ASSERT_EQ(creates.size(), 1u);
    const auto& [root, subKey, options, samDesired] = creates[0];
    EXPECT_EQ(root, platform::RegRoot::kLocalMachine);
    EXPECT_EQ(subKey, c.keyPath);
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(samDesired, win::kKeyAllAccess);
    const fake::RegKey* vek = os.registry.Find(c.keyPath);
    ASSERT_NE(vek, nullptr);
    EXPECT_TRUE(vek->values.empty());
    EXPECT_EQ(os.calls.Count(fake::Op::kRegSetKeySecurity), 0u);
  }
}

TEST_F(VekKeyTest, ExistingKeyIsLeftAsItIs) {
  fake::RegKey& parent = RefusingParent();
  os.registry.SetString(kVek, "Kept", "yes");
  EXPECT_TRUE(RegisterVekKey(os, kGuid));
  EXPECT_EQ(os.calls.Count(fake::Op::kRegCreateKeyExA), 1u);
  EXPECT_EQ(os.calls.Count(fake::Op::kRegSetKeySecurity), 0u);
  EXPECT_FALSE(parent.accessList.has_value());
  EXPECT_EQ(os.registry.Find(kVek)->values.size(), 1u);
}

TEST_F(VekKeyTest, RefusedCreateResetsTheParentsAccessAndTriesOnceMore) {
  RefusingParent();
  EXPECT_TRUE(RegisterVekKey(os, kGuid));

  const auto opens = os.calls.Of<fake::Op::kRegOpenKeyExA>();
  ASSERT_EQ(opens.size(), 1u);
  const auto& [root, subKey, options, samDesired] = opens[0];
  EXPECT_EQ(root, platform::RegRoot::kLocalMachine);
  EXPECT_EQ(subKey, kParent);
  EXPECT_EQ(options, 0u);
  EXPECT_EQ(samDesired, win::kWriteDac);
  const auto writes = os.calls.Of<fake::Op::kRegSetKeySecurity>();
  ASSERT_EQ(writes.size(), 1u);
  const auto& [key, securityInformation, descriptor] = writes[0];
  EXPECT_EQ(securityInformation, 4u);
  ExpectVekParentAccess(descriptor);
  ASSERT_EQ(os.calls.Count(fake::Op::kRegCreateKeyExA), 2u);
  EXPECT_EQ(os.calls.Each<fake::arg::RegCreateKeyExA::subKey>()[1], kVek);
  EXPECT_NE(os.registry.Find(kVek), nullptr);
}

TEST_F(VekKeyTest, FailsWhenTheRepairDoesNotHelp) {
  struct Case {
    const char* name;
    std::function<void(VekKeyTest&)> arrange;
    std::size_t securityWrites;
    std::size_t creates;
  } cases[] = {
      {"parent not open for WRITE_DAC",
       [](VekKeyTest& t) { t.RefusingParent().grantedAccess = win::kKeyRead; }, 0, 1},
      {"parent missing",
       [](VekKeyTest& t) {
         t.os.registry.AddKey("SOFTWARE\\Velmora\\Tarnwick\\Manual").refuseSubKeys = true;
       },
       0, 1},
      {"list refused",
       [](VekKeyTest& t) {
         t.RefusingParent();
         t.os.FailAlways(fake::Op::kRegSetKeySecurity);
       },
       1, 1},
      {"list written, still refused",
       [](VekKeyTest& t) { t.RefusingParent().newAccessListAllowsSubKeys = false; }, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.registry = fake::RegistryState();
    os.calls.Clear();
    os.ClearFailures();
    c.arrange(*this);
    EXPECT_FALSE(RegisterVekKey(os, kGuid));
    EXPECT_EQ(os.calls.Count(fake::Op::kRegSetKeySecurity), c.securityWrites);
    EXPECT_EQ(os.calls.Count(fake::Op::kRegCreateKeyExA), c.creates);
    EXPECT_EQ(os.registry.Find(kVek), nullptr);
    EXPECT_TRUE(os.AllHandlesClosed());
  }
}

TEST_F(VekKeyTest, ParentKeepsItsNewListWhenTheSecondCreateFails) {
  RefusingParent().newAccessListAllowsSubKeys = false;
  EXPECT_FALSE(RegisterVekKey(os, kGuid));
  const fake::RegKey* parent = os.registry.Find(kParent);
  // The new list is not rolled back when the retry fails. The check also guards the dereference
  // that follows.
  ASSERT_TRUE(parent->accessList.has_value());
  ExpectVekParentAccess(*parent->accessList);
}

TEST_F(VekKeyTest, ResetKeyAccessReportsRegistryWriteFailed) {
  // This parent refuses nothing, yet the list is written: ResetKeyAccess does not ask whether a
  // repair is needed.
  os.registry.AddKey(kParent);
  EXPECT_EQ(ResetKeyAccess(os, kParent), Installed);
  ExpectVekParentAccess(*os.registry.Find(kParent)->accessList);

  os.FailAlways(fake::Op::kRegSetKeySecurity);
  EXPECT_EQ(ResetKeyAccess(os, kParent), RegistryWriteFailed);
  // With the forced failure lifted, the last result comes from the missing key alone; a key that
  // cannot be opened reports the same code as a failed write.
  os.ClearFailures();
  EXPECT_EQ(ResetKeyAccess(os, "SOFTWARE\\Velmora\\Missing"), RegistryWriteFailed);
}

}  // namespace
}  // namespace corvenna

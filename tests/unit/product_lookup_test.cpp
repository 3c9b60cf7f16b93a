/*
 * Checks how the product lookups read the registry, by running them against a fake platform that
 * holds the keys and records the calls made. A test arranges an entry, runs one lookup, then
 * compares the answer and, where the way there matters, the recorded opens and queries. The ground
 * covered runs from a mere key open (IsProductInstalled) through the two-step string read
 * (ReadRegistryString) to the feature and folder lookups. Tests with a table of registry states
 * build a new platform for each row, so stored values, armed failures and call counts never carry
 * over from one row to the next.
 */
#include "ambrel/product_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace ambrel {
namespace {

constexpr char kGuid[] = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}";
// Used both to arrange the fake registry and to check the subKey that gets opened, so a lookup
// that builds another path for kGuid fails here.
const std::string kKey = fake::HostKey(kGuid);

class ProductLookupTest : public testing::Test {
 protected:
  // Covers only the fixture's own os. A test that builds its own platform has to check
  // AllHandlesClosed itself.
  void TearDown() override { EXPECT_TRUE(os.AllHandlesClosed()) << "a registry key stayed open"; }
  // Leaving the feature out gives an empty TargetFeature, which the feature lookup takes as no
  // requirement at all.
  SetupDefinition Definition(std::string guid, std::string feature = "") {
    SetupDefinition d;
    d.ProductGUID = std::move(guid);
    d.TargetFeature = std::move(feature);
    return d;
  }
  std::string Read(const std::string& value) {
    return ReadRegistryString(os, platform::RegRoot::kLocalMachine, kKey, value);
  }
  fake::FakePlatform os;
};

TEST_F(ProductLookupTest, SentinelOrEmptyProductCodeNeverOpensTheRegistry) {
  // The sentinel gets a real entry, so a lookup that did open the registry would find it and
  // answer true. The false below can then come only from the product code itself.
  os.registry.AddKey(fake::HostKey("NO_DATE"));
  for (const char* guid : {"", "NO_DATE"}) {
    SCOPED_TRACE(guid);
    EXPECT_FALSE(IsProductInstalled(os, Definition(guid)));
  }
  EXPECT_EQ(os.calls.Count(fake::Op::kRegOpenKeyExA), 0u);
}

TEST_F(ProductLookupTest, InstalledWhenTheEntryOpensForReadingEvenWithoutValues) {
  struct Case {
    const char* name;
    std::function<void(fake::RegistryState&)> arrange;
    // Only whether the key opens decides this. The last row differs from kKey by one added
    // character, so a match by prefix would show up as a wrong true.
    bool installed;
  } cases[] = {
      {"empty entry", [](fake::RegistryState& r) { r.AddKey(kKey); }, true},
      {"no entry", [](fake::RegistryState&) {}, false},
      {"read denied", [](fake::RegistryState& r) { r.DenyRead(kKey); }, false},
      {"other product", [](fake::RegistryState& r) { r.AddKey(kKey + "x"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    c.arrange(fresh.registry);
    EXPECT_EQ(IsProductInstalled(fresh, Definition(kGuid)), c.installed);
    const auto opens = fresh.calls.Of<fake::Op::kRegOpenKeyExA>();
    // Stops the test here on a wrong count, because opens[0] is read next and must exist.
    ASSERT_EQ(opens.size(), 1u);
    const auto& [root, subKey, options, samDesired] = opens[0];
    EXPECT_EQ(root, platform::RegRoot::kLocalMachine);
    EXPECT_EQ(subKey, kKey);
    EXPECT_EQ(options, 0u);
    // The mask is compared whole, so asking for one access right more or less fails, even where
    // the open would still succeed.
    EXPECT_EQ(samDesired, 0x20019u);
    // Both query calls are counted, since a value can be read through either of them.
    EXPECT_EQ(fresh.calls.Count(fake::Op::kRegQueryValueExA), 0u) << "no value is read";
    EXPECT_EQ(fresh.calls.Count(fake::Op::kRegQueryValueExNoBestFit), 0u);
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(ProductLookupTest, FeatureRequirementIsSettledWithoutTheRegistryForEmptyAndSentinel) {
  // The stored text equals the sentinel on purpose: a plain comparison would match and give true,
  // so the false below shows that the sentinel is settled before any comparison.
  os.registry.SetString(kKey, "InstallFeature", "NO_FEATURE");
  EXPECT_TRUE(IsTargetFeatureInstalled(os, Definition(kGuid, "")));
  EXPECT_FALSE(IsTargetFeatureInstalled(os, Definition(kGuid, "NO_FEATURE")));
  EXPECT_EQ(os.calls.Count(fake::Op::kRegOpenKeyExA), 0u);
}

// The comparison heeds case, trailing blanks and the whole text: "Full,Lite" is not searched as a
// list for "Full". The type counts too, as the same bytes under another string type do not match.
TEST_F(ProductLookupTest, FeatureMatchesOnlyTheWholeRegSzTextExactly) {
  struct Case {
    std::uint32_t type;
    std::string stored;  // nothing stored when empty
    bool matches;
  } cases[] = {
      {win::kRegSz, "Full", true},       {win::kRegSz, "full", false},
      {win::kRegSz, "Full ", false},     {win::kRegSz, "Full,Lite", false},
      {win::kRegSz, "", false},          {win::kRegExpandSz, "Full", false},
      {win::kRegMultiSz, "Full", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " [" << c.stored << "]");
    fake::FakePlatform fresh;
    fresh.registry.AddKey(kKey);
    // An empty text leaves the value out while the key stays, so that row tests a missing value
    // under an entry that opens.
    if (!c.stored.empty()) {
      // SetValue takes raw bytes, so the terminator is added by hand: "Full" is stored as five
      // bytes.
      fresh.registry.SetValue(kKey, "InstallFeature", c.type, c.stored + std::string(1, '\0'));
    }
    EXPECT_EQ(IsTargetFeatureInstalled(fresh, Definition(kGuid, "Full")), c.matches);
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(ProductLookupTest, ReadsRegSzBytesUpToNulOrReportedSizeOnly) {
  struct Case {
    const char* name;
    std::uint32_t type;
    // The bytes as stored, with a NUL only where the row writes one. Rows with a NUL give their
    // length, because a std::string made from a bare literal stops at the first one: "ab\0cd\0"
    // would shrink from 6 bytes to 2.
    std::string bytes;
    // Types other than REG_SZ read as empty text even though their bytes could be copied out;
    // nothing is expanded or converted.
    std::string text;
  } cases[] = {
      {"with NUL", win::kRegSz, std::string("C:\\Apps\0", 8), "C:\\Apps"},
      {"without NUL", win::kRegSz, "C:\\Apps", "C:\\Apps"},
      {"zero bytes", win::kRegSz, "", ""},
      {"inner NUL", win::kRegSz, std::string("ab\0cd\0", 6), "ab"},
      {"expand string", win::kRegExpandSz, std::string("%ProgramFiles%\0", 15), ""},
      {"dword", win::kRegDword, std::string("\x01\x00\x00\x00", 4), ""},
      {"multi string", win::kRegMultiSz, std::string("a\0b\0\0", 5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    fresh.registry.SetValue(kKey, "InstallLocation", c.type, c.bytes);
    EXPECT_EQ(ReadRegistryString(fresh, platform::RegRoot::kLocalMachine, kKey, "InstallLocation"),
              c.text);
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(ProductLookupTest, SizesFirstThenReadsIntoABufferOfExactlyThatSize) {
  os.registry.SetString(kKey, "DisplayVersion", "3.5.0");
  EXPECT_EQ(Read("DisplayVersion"), "3.5.0");
  // Takes both query calls in one list, so the count of two holds whichever of them the read uses.
  const auto queries =
      (os.calls.Of<fake::Op::kRegQueryValueExA, fake::Op::kRegQueryValueExNoBestFit>());
  ASSERT_EQ(queries.size(), 2u);
  // The sizing call passes no buffer and asks for the type; the second call no longer asks, so the
  // type must be judged from the first.
  const auto& [key0, name0, wantType0, data0, size0] = queries[0];
  EXPECT_TRUE(wantType0);
  EXPECT_EQ(data0, nullptr);
  const auto& [key1, name1, wantType1, data1, size1] = queries[1];
  EXPECT_FALSE(wantType1);
  EXPECT_NE(data1, nullptr);
  // "3.5.0" is five characters and its NUL, hence 6.
  EXPECT_EQ(size1, 6u);
}

TEST_F(ProductLookupTest, AnyRegistryFailureReadsAsEmptyText) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
  } cases[] = {
      {"value grows between the calls",
       [](fake::FakePlatform& f) {
         // The first call reports 6 bytes, then the value needs 11. The result must be empty, not
         // a version cut short.
         f.registry.ChangeBetweenCalls(kKey, "DisplayVersion", std::string("3.5.0.1234\0", 11));
       }},
      {"read denied", [](fake::FakePlatform& f) { f.registry.DenyRead(kKey); }},
      {"value missing",
       [](fake::FakePlatform& f) {
         // Drops the value stored before arrange and puts the bare key back, so the open succeeds
         // and the query finds nothing.
         f.registry.keys.clear();
         f.registry.AddKey(kKey);
       }},
      {"key missing", [](fake::FakePlatform& f) { f.registry.keys.clear(); }},
      {"open fails", [](fake::FakePlatform& f) { f.FailNext(fake::Op::kRegOpenKeyExA); }},
      {"sizing fails", [](fake::FakePlatform& f) { f.FailNext(fake::Op::kRegQueryValueExA); }},
      {"data read fails",
       [](fake::FakePlatform& f) {
         // The failure is armed only once the sizing call is done, so it hits the second query.
         // Armed at once, it would hit the first, as in the row above. The hook lives in the
         // platform it refers to, so the reference stays valid.
         f.registry.afterSizingCall = [&f](fake::RegistryState&, const std::string&,
                                           const std::string&) {
           f.FailNext(fake::Op::kRegQueryValueExA);
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fresh;
    // Stored before arrange, so a row starts from a value that would read well and fails only
    // through its own change.
    fresh.registry.SetString(kKey, "DisplayVersion", "3.5.0");
    c.arrange(fresh);
    EXPECT_EQ(ReadRegistryString(fresh, platform::RegRoot::kLocalMachine, kKey, "DisplayVersion"),
              "");
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

TEST_F(ProductLookupTest, ValueThatShrinksBetweenCallsIsReadOnlyAsFarAsReported) {
  os.registry.SetString(kKey, "DisplayVersion", "3.5.0.1234");
  // Sized at 11 bytes, then only 3 arrive, with no NUL to end them. The text must stop at the
  // second call's size, or the rest of the buffer would follow "3.5".
  os.registry.ChangeBetweenCalls(kKey, "DisplayVersion", "3.5");  // no NUL stored
  EXPECT_EQ(Read("DisplayVersion"), "3.5");
}

TEST_F(ProductLookupTest, InstallLocationLosesOneTrailingBackslash) {
  struct Case {
    bool shiftJis;
    // No text at all means the key exists without the value, which gives an empty location, not an
    // error.
    std::optional<std::string> stored;
    std::string location;
  } cases[] = {
      {false, std::string("C:\\Apps\\Host\\"), "C:\\Apps\\Host"},
      {false, std::string("C:\\Apps\\Host"), "C:\\Apps\\Host"},
      {false, std::string("C:\\Apps\\Host\\\\"), "C:\\Apps\\Host\\"},
      {false, std::string("\\"), ""},
      {false, std::string(""), ""},
      {false, std::nullopt, ""},
      // The trail byte of a double-byte character is no backslash.
      {true, std::string("C:\\Apps\\\x95\x5C"), "C:\\Apps\\\x95\x5C"},
      {true, std::string("C:\\Apps\\\x95\x5C\\"), "C:\\Apps\\\x95\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    fake::FakePlatform fresh;
    if (c.shiftJis)
      fresh.locale.codePage = text::CodePage::ShiftJis();
    fresh.registry.AddKey(kKey);
    if (c.stored)
      fresh.registry.SetString(kKey, "InstallLocation", *c.stored);
    // The word "error" matches no expected location, so a failed lookup cannot pass for an empty
    // one.
    EXPECT_EQ(GetInstallLocation(fresh, kGuid).value_or("error"), c.location);
    ASSERT_EQ(fresh.calls.Count(fake::Op::kRegOpenKeyExA), 1u);
    EXPECT_EQ(fresh.calls.Each<fake::arg::RegOpenKeyExA::subKey>()[0], kKey);
    EXPECT_TRUE(fresh.AllHandlesClosed());
  }
}

// A folder whose name the code page has no form for is no folder to use:
// the ANSI read would give its look-alike, the folder beside it.
TEST(GetInstallLocationTest, ValueTheCodePageCannotHoldIsRefused) {
  fake::FakePlatform os;
  os.registry.SetStringNotInCodePage(kKey, "InstallLocation", "C:\\Apps\\Ahost\\");
  // Unlike a missing value, which gives empty text, this one comes back as an error the caller can
  // tell apart.
  const platform::ErrorOr<std::string> location = GetInstallLocation(os, kGuid);
  ASSERT_FALSE(location);
  EXPECT_EQ(location.error(), win::kErrorNoUnicodeTranslation);
  EXPECT_TRUE(os.AllHandlesClosed());
  // Other values keep the ANSI read: a feature or version text is no path.
  os.registry.SetStringNotInCodePage(kKey, "DisplayVersion", "3.2.1");
  // The refusal belongs to GetInstallLocation alone; the shared string read still returns the
  // text.
  EXPECT_EQ(ReadRegistryString(os, platform::RegRoot::kLocalMachine, kKey, "DisplayVersion"),
            "3.2.1");
}

}  // namespace
}  // namespace ambrel

// Registry reads and key creation as the product lookup and the key
// registration rely on them.
#include <array>
#include <cstdint>
#include <string>

#include "platform/win_constants.h"
#include "tests/contract/contract_fixture.h"

namespace contract {
namespace {

using platform::RegRoot;

// Checks what os() answers to registry calls, on keys and values that world() sets up beforehand.
// Reading takes two steps: a call with a null buffer reports the size, and a second call fills a
// buffer; two tests change the value between these steps. The fixture's Open and ReadAll wrap the
// calls, while RegistryValue, which has another base, makes them itself for a table of values. The
// later tests turn to creating keys, to access lists, and to a stricter read that is compared with
// the ANSI one.
class Registry : public Contract {
 protected:
  platform::UniqueRegKey Open(const std::string& subKey) {
    platform::ErrorOr<platform::UniqueRegKey> key =
        os().RegOpenKeyExA(RegRoot::kLocalMachine, subKey, 0, win::kKeyRead);
    EXPECT_TRUE(key) << "error " << key.error();
    // The failure is already recorded and the test runs on, so the caller gets an empty key
    // instead of a result that holds none.
    return key ? std::move(*key) : platform::UniqueRegKey();
  }
  // The value's bytes read into a buffer of exactly the size reported.
  std::string ReadAll(platform::RegKeyHandle key, const std::string& name) {
    const platform::ErrorOr<platform::RegValueInfo> sized =
        os().RegQueryValueExA(key, name, false, nullptr, 0);
    // A failure becomes text, such as "error 2" for a missing value, so the caller's comparison
    // fails and shows the code.
    if (!sized)
      return "error " + std::to_string(sized.error());
    // The filler is a byte that none of the values read through here holds, so a byte the read
    // leaves untouched shows up in the comparison.
    std::string bytes(sized->size, '\xEE');
    const platform::ErrorOr<platform::RegValueInfo> read = os().RegQueryValueExA(
        key, name, false, reinterpret_cast<unsigned char*>(bytes.data()), sized->size);
    if (!read)
      return "error " + std::to_string(read.error());
    // The size from the second call counts, not the first, as the value may have become shorter in
    // between.
    bytes.resize(read->size);
    return bytes;
  }
};

// One row of the table below: the value is stored with this type and these raw bytes and must come
// back unchanged.
struct ValueCase {
  // Becomes the last part of the test's name, so it must be unique and hold no spaces or
  // punctuation.
  const char* name;
  std::uint32_t type;
  // A string with its own length, because NUL bytes inside or at the end are part of the value.
  std::string bytes;
};

// GoogleTest finds this function through the argument's type and then shows the case's name in its
// messages instead of the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

class RegistryValue : public ContractWithParam<ValueCase> {};

// Stores the bytes raw, sizes the value, then reads it. No NUL may be added or dropped on the way:
// "abc" stored without one is reported as 3 bytes, and with one as 4.
TEST_P(RegistryValue, KeepsTypeSizeAndBytes) {
  const ValueCase& c = GetParam();
  world().SetRawValue(world().Key(), "Value", c.type, c.bytes);
  platform::ErrorOr<platform::UniqueRegKey> key =
      os().RegOpenKeyExA(RegRoot::kLocalMachine, world().Key(), 0, win::kKeyRead);
  ASSERT_TRUE(key) << key.error();
  // The value is stored as "Value" but asked for as "value" here and "VALUE" below, so the lookup
  // has to ignore case.
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os().RegQueryValueExA(key->get(), "value", true, nullptr, 0);
  ASSERT_TRUE(sized) << sized.error();
  EXPECT_EQ(sized->type, c.type);
  EXPECT_EQ(sized->size, c.bytes.size());
  // Four bytes more than needed, so that the size reported can be told from the size offered: for
  // TextWithNul the buffer has 8 bytes and the answer must be 4. For ZeroBytes it also keeps the
  // buffer from being empty.
  std::string buffer(c.bytes.size() + 4, '\xEE');
  const platform::ErrorOr<platform::RegValueInfo> read = os().RegQueryValueExA(
      key->get(), "VALUE", true, reinterpret_cast<unsigned char*>(buffer.data()),
      static_cast<std::uint32_t>(buffer.size()));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size, c.bytes.size());
  EXPECT_EQ(buffer.substr(0, read->size), c.bytes);
}

// Literals with a NUL need the explicit length, since the plain conversion stops at the first NUL.
// An added row must count its bytes by hand, as in "a\0b\0" with 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryValue,
    testing::Values(ValueCase{"TextWithNul", win::kRegSz, std::string("abc\0", 4)},
                    ValueCase{"TextWithoutNul", win::kRegSz, "abc"},
                    ValueCase{"ZeroBytes", win::kRegSz, ""},
                    ValueCase{"ExpandText", win::kRegExpandSz, std::string("%a%\0", 4)},
                    ValueCase{"Number", win::kRegDword, std::string("\x01\x02\x00\x00", 4)},
                    ValueCase{"NulInside", win::kRegSz, std::string("a\0b\0", 4)}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// With the third argument false the type stays 0. The value is stored as REG_SZ, which is 1, so a
// type filled in regardless would be noticed.
TEST_F(Registry, TypeIsLeftAloneWhenNotAskedFor) {
  world().SetRawValue(world().Key(), "V", win::kRegSz, std::string("abc\0", 4));
  platform::UniqueRegKey key = Open(world().Key());
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os().RegQueryValueExA(key.get(), "V", false, nullptr, 0);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->type, 0u);
}

TEST_F(Registry, BufferTooSmallGivesMoreData) {
  world().SetRawValue(world().Key(), "V", win::kRegSz, std::string("abc\0", 4));
  platform::UniqueRegKey key = Open(world().Key());
  unsigned char buffer[4] = {};
  // The size given is 3, one short of the value's 4 bytes. The array itself has room for all 4.
  EXPECT_EQ(os().RegQueryValueExA(key.get(), "V", false, buffer, 3).error(), win::kErrorMoreData);
}

TEST_F(Registry, MissingValueAndMissingKeyAreNotFound) {
  // The key has to exist, so that below only the value, and then only the sub-key, is what cannot
  // be found.
  world().MakeKey(world().Key());
  platform::UniqueRegKey key = Open(world().Key());
  EXPECT_EQ(os().RegQueryValueExA(key.get(), "None", true, nullptr, 0).error(),
            win::kErrorFileNotFound);
  EXPECT_EQ(os().RegOpenKeyExA(RegRoot::kLocalMachine, world().Key() + "\\None", 0, win::kKeyRead)
                .error(),
            win::kErrorFileNotFound);
}

TEST_F(Registry, KeyNamesIgnoreCase) {
  world().SetRawValue(world().Key() + "\\Sub", "V", win::kRegSz, std::string("x\0", 2));
  platform::UniqueRegKey key = Open(world().Key() + "\\SUB");
  EXPECT_EQ(ReadAll(key.get(), "v"), std::string("x\0", 2));
  // A backslash at the end of the path does not keep the key from being found.
  EXPECT_TRUE(Open(world().Key() + "\\Sub\\"));
}

// The value grows from 3 to 7 bytes after it was sized, so the buffer of 3 is refused. A size once
// reported holds only until the next write, and a caller must be ready for this error.
TEST_F(Registry, ValueThatGrowsBetweenSizingAndReadingGivesMoreData) {
  world().SetRawValue(world().Key(), "V", win::kRegSz, std::string("ab\0", 3));
  platform::UniqueRegKey key = Open(world().Key());
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os().RegQueryValueExA(key.get(), "V", false, nullptr, 0);
  ASSERT_TRUE(sized);
  world().SetRawValue(world().Key(), "V", win::kRegSz, std::string("abcdef\0", 7));
  std::string buffer(sized->size, '\0');
  EXPECT_EQ(os().RegQueryValueExA(key.get(), "V", false,
                                  reinterpret_cast<unsigned char*>(buffer.data()), sized->size)
                .error(),
            win::kErrorMoreData);
}

// The value shrinks from 7 to 2 bytes, and the read succeeds with size 2. A caller that kept the
// first size would take 5 bytes of filler for data.
TEST_F(Registry, ValueThatShrinksBetweenSizingAndReadingGivesTheNewSize) {
  world().SetRawValue(world().Key(), "V", win::kRegSz, std::string("abcdef\0", 7));
  platform::UniqueRegKey key = Open(world().Key());
  const platform::ErrorOr<platform::RegValueInfo> sized =
      os().RegQueryValueExA(key.get(), "V", false, nullptr, 0);
  ASSERT_TRUE(sized);
  world().SetRawValue(world().Key(), "V", win::kRegSz, "ab");
  std::string buffer(sized->size, '\xEE');
  const platform::ErrorOr<platform::RegValueInfo> read = os().RegQueryValueExA(
      key.get(), "V", false, reinterpret_cast<unsigned char*>(buffer.data()), sized->size);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size, 2u);
  EXPECT_EQ(buffer.substr(0, 2), "ab");
}

TEST_F(Registry, CreateMakesMissingKeysOnTheWayAndOpensExistingOnes) {
  const std::string deep = world().Key() + "\\A\\B";
  {
    // The handle lives only in this block, so the opening that follows does not lean on it.
    platform::ErrorOr<platform::UniqueRegKey> created = os().RegCreateKeyExA(
        RegRoot::kLocalMachine, deep, win::kRegOptionNonVolatile, win::kKeyAllAccess);
    ASSERT_TRUE(created) << created.error();
  }
  EXPECT_TRUE(Open(world().Key() + "\\a\\b"));
  // The value serves as a mark: if the second create made a fresh key instead of opening this one,
  // the mark could not be read back.
  world().SetRawValue(deep, "V", win::kRegSz, std::string("x\0", 2));
  platform::ErrorOr<platform::UniqueRegKey> again =
      os().RegCreateKeyExA(RegRoot::kLocalMachine, deep, win::kRegOptionNonVolatile, win::kKeyRead);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(ReadAll(again->get(), "V"), std::string("x\0", 2));
}

TEST_F(Registry, OpenAndCreateOfAnExistingKeyCheckItsAccessList) {
  const std::string locked = world().Key() + "\\Locked";
  world().MakeKey(locked);
  world().DenyAllAccess(locked);
  EXPECT_EQ(os().RegOpenKeyExA(RegRoot::kLocalMachine, locked, 0, win::kKeyRead).error(),
            win::kErrorAccessDenied);
  // Creating must not be a way round the list: for a key that exists it ends in the same error as
  // opening.
  EXPECT_EQ(os().RegCreateKeyExA(RegRoot::kLocalMachine, locked, win::kRegOptionNonVolatile,
                                 win::kKeyRead)
                .error(),
            win::kErrorAccessDenied);
}

TEST_F(Registry, CreateBelowAKeyThatRefusesSubKeysIsDenied) {
  const std::string parent = world().Key() + "\\ReadOnly";
  world().MakeKey(parent);
  // The helper tells whether the refusal can take effect here; without it the create below would
  // succeed.
  if (!world().DenySubKeys(parent))
    GTEST_SKIP() << "Wine does not check an access list when a sub-key is created";
  EXPECT_EQ(os().RegCreateKeyExA(RegRoot::kLocalMachine, parent + "\\Child",
                                 win::kRegOptionNonVolatile, win::kKeyAllAccess)
                .error(),
            win::kErrorAccessDenied);
  // The parent still opens for reading, so the refusal above concerns the new sub-key and not the
  // parent as a whole.
  EXPECT_TRUE(Open(parent));
}

// An access list as the key registration writes it: administrators may do
// anything, the interactive user may read.
platform::DaclSecurityDescriptor AdministratorsAndReaders() {
  // The authority is a six-byte number with its highest byte first, so a small value sits in the
  // last place.
  const std::array<std::uint8_t, 6> nt{0, 0, 0, 0, 0, win::kSecurityNtAuthority};
  platform::DaclSecurityDescriptor descriptor;
  descriptor.descriptorRevision = win::kSecurityDescriptorRevision;
  descriptor.daclPresent = true;
  descriptor.aclRevision = win::kAclRevision;
  descriptor.entries = {
      {{nt, {win::kSecurityInteractiveRid}}, win::kKeyRead, 0},
      {{nt, {win::kSecurityBuiltinDomainRid, win::kDomainAliasRidAdmins}}, win::kKeyAllAccess, 0},
  };
  // The last two terms are the sizes of the SIDs, 8 bytes plus 4 for each sub-authority: 12 for
  // the first entry with one, 16 for the second with two. A change to the entries must be carried
  // over into this sum.
  descriptor.aclSize = win::kAclHeaderSize + 2 * win::kAceFixedSize + 12 + 16;
  return descriptor;
}

TEST_F(Registry, AnAccessListIsWrittenThroughAHandleThatMayWriteIt) {
  // Full access includes the right to write the access list, which the read access of the next
  // test lacks.
  platform::ErrorOr<platform::UniqueRegKey> key =
      os().RegCreateKeyExA(RegRoot::kLocalMachine, world().Key() + "\\Guarded",
                           win::kRegOptionNonVolatile, win::kKeyAllAccess);
  ASSERT_TRUE(key) << key.error();
  const platform::Status written =
      os().RegSetKeySecurity(key->get(), win::kDaclSecurityInformation, AdministratorsAndReaders());
  EXPECT_TRUE(written) << written.error();
  EXPECT_TRUE(Open(world().Key() + "\\Guarded"));
}

TEST_F(Registry, AnAccessListIsNotWrittenThroughAHandleThatMayOnlyRead) {
  world().MakeKey(world().Key() + "\\Guarded");
  // Rights are fixed when a handle is opened. Open asks for reading only, so the write is refused
  // whatever the user could do through another handle.
  const platform::UniqueRegKey key = Open(world().Key() + "\\Guarded");
  EXPECT_EQ(
      os().RegSetKeySecurity(key.get(), win::kDaclSecurityInformation, AdministratorsAndReaders())
          .error(),
      win::kErrorAccessDenied);
}

TEST_F(Registry, AnAccessListNeedsAKey) {
  // System handles are multiples of 4 and this value is not, so it cannot happen to be an open
  // key.
  EXPECT_EQ(os().RegSetKeySecurity(platform::RegKeyHandle{0x7FFF0001},
                                   win::kDaclSecurityInformation, AdministratorsAndReaders())
                .error(),
            win::kErrorInvalidHandle);
}

// The exact read refuses what the ANSI read hands back as a look-alike, and
// reads every other value as the ANSI read does.
TEST_F(Registry, ReadWithoutBestFitRefusesALookAlike) {
  world().SetTextNotInCodePage(world().Key(), "Folder");
  world().SetRawValue(world().Key(), "Plain", win::kRegSz, std::string("C:\\Tarnwick\\\0", 13));
  world().SetRawValue(world().Key(), "NoNul", win::kRegSz, "C:\\T");
  world().SetRawValue(world().Key(), "Number", win::kRegDword, std::string("\x2A\0\0\0", 4));
  const platform::UniqueRegKey key = Open(world().Key());

  // The ANSI read accepts the value, which shows that it exists and that the refusal below comes
  // from its text alone.
  EXPECT_TRUE(os().RegQueryValueExA(key.get(), "Folder", true, nullptr, 0).ok());
  const platform::ErrorOr<platform::RegValueInfo> exact =
      os().RegQueryValueExNoBestFit(key.get(), "Folder", true, nullptr, 0);
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error(), win::kErrorNoUnicodeTranslation);

  // Text with a NUL, text without one and a number: a read that goes through another encoding
  // could add a terminator, change the length or convert bytes that are not text.
  for (const char* name : {"Plain", "NoNul", "Number"}) {
    SCOPED_TRACE(name);
    const platform::ErrorOr<platform::RegValueInfo> a =
        os().RegQueryValueExA(key.get(), name, true, nullptr, 0);
    const platform::ErrorOr<platform::RegValueInfo> b =
        os().RegQueryValueExNoBestFit(key.get(), name, true, nullptr, 0);
    // Both results must hold a value before their fields are compared.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->type, a->type);
    EXPECT_EQ(b->size, a->size);
    std::string bytesA(a->size, '\xEE'), bytesB(b->size, '\xEE');
    ASSERT_TRUE(os().RegQueryValueExA(key.get(), name, false,
                                      reinterpret_cast<unsigned char*>(bytesA.data()), a->size));
    ASSERT_TRUE(os().RegQueryValueExNoBestFit(
        key.get(), name, false, reinterpret_cast<unsigned char*>(bytesB.data()), b->size));
    EXPECT_EQ(bytesB, bytesA);
  }
}

}  // namespace
}  // namespace contract

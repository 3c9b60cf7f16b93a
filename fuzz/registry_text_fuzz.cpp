// Registry text up to its NUL, and ReadRegistryString on a value that may
// change type, grow or shrink between its sizing call and its data call, or
// whose calls fail. The text never reads past what the call reported (the
// buffers are exactly that long, so the address sanitizer sees any
// over-read), never holds a NUL, and equals the text of the bytes the data
// call handed back; every key is closed.
//
// Input: a type byte, a failure byte (with 0x80: the value changes), the
// length of the value at the sizing call, its bytes, then the bytes it holds
// at the data call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ambrel/product_lookup.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "platform/find_data.h"
#include "platform/win_constants.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/host_entry.h"

namespace {

const std::string kKey = fake::HostKey("{G}");
constexpr char kValue[] = "DisplayVersion";

// The bytes before the first NUL, one by one.
std::string BytesBeforeNul(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\0')
      break;
    text += c;
  }
  return text;
}

void CheckTextBeforeNul(const std::string& bytes) {
  // Exactly as long as the data, so that reading one byte more is caught.
  std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  const unsigned char none = 0;
  const std::string text =
      platform::TextBeforeNul(buffer.empty() ? &none : buffer.data(), buffer.size());
  FUZZ_CHECK(text == BytesBeforeNul(bytes));
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  FUZZ_CHECK(bytes.compare(0, text.size(), text) == 0);
}

std::uint32_t PickType(unsigned char selector) {
  constexpr std::uint32_t kTypes[] = {win::kRegSz,       win::kRegSz,     win::kRegSz,
                                      win::kRegExpandSz, win::kRegBinary, win::kRegMultiSz};
  return kTypes[selector % (sizeof kTypes / sizeof kTypes[0])];
}

enum class Failure { kNone, kOpen, kSizing, kData, kNoKey, kNoValue, kCount };

void CheckReadRegistryString(std::uint32_t type, Failure failure, const std::string& atSizing,
                             const std::string& atData) {
  fake::FakePlatform os;
  if (failure != Failure::kNoKey)
    os.registry.AddKey(kKey);
  if (failure != Failure::kNoKey && failure != Failure::kNoValue) {
    os.registry.SetValue(kKey, kValue, type, atSizing);
    os.registry.ChangeBetweenCalls(kKey, kValue, atData);
  }
  if (failure == Failure::kOpen)
    os.FailNext(fake::Op::kRegOpenKeyExA);
  if (failure == Failure::kSizing)
    os.FailNext(fake::Op::kRegQueryValueExA);
  if (failure == Failure::kData)
    os.FailAfter(fake::Op::kRegQueryValueExA, 1);

  const std::string text =
      ambrel::ReadRegistryString(os, platform::RegRoot::kLocalMachine, kKey, kValue);
  // A value that grew does not fit the buffer sized for it: the data call
  // fails with ERROR_MORE_DATA.
  const bool readable =
      failure == Failure::kNone && type == win::kRegSz && atData.size() <= atSizing.size();
  FUZZ_CHECK(text == (readable ? BytesBeforeNul(atData) : std::string()));
  FUZZ_CHECK(text.size() <= atSizing.size() && text.size() <= atData.size());
  FUZZ_CHECK(os.AllHandlesClosed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint32_t type = PickType(input.Byte());
  const unsigned char failureByte = input.Byte();
  const auto failure =
      static_cast<Failure>((failureByte & 0x7F) % static_cast<unsigned char>(Failure::kCount));
  const std::string atSizing = input.Bytes(input.Byte());
  const std::string atData = (failureByte & 0x80) != 0 ? input.Rest() : atSizing;

  CheckTextBeforeNul(atSizing);
  CheckTextBeforeNul(atData);
  CheckReadRegistryString(type, failure, atSizing, atData);
  return 0;
}

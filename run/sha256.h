// SHA-256 (FIPS 180-4), for the digests a report and a receipt carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace run {

class Sha256 {
 public:
  Sha256();
  void Update(const unsigned char* data, std::size_t size);
  void Update(const std::string& bytes) {
    Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // The digest; the object is spent afterwards.
  std::array<unsigned char, 32> Finish();
  // The digest as 64 lower-case hexadecimal digits.
  std::string FinishHex();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // in bytes
};

// The digest of `bytes` in hexadecimal.
std::string Sha256Hex(const std::string& bytes);

}  // namespace run

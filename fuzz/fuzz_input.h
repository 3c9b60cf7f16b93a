// Reads a fuzz input as a few selector bytes and NUL-separated text fields,
// so that the seed files stay readable and every byte sequence is an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }

  // The next byte; 0 once the input is used up.
  unsigned char Byte() {
    if (rest_.empty())
      return 0;
    const unsigned char byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  // The text up to the next NUL (which is dropped) or to the end.
  std::string Field() {
    const std::size_t end = rest_.find('\0');
    const std::string field(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }

  // The next `count` bytes, or all that is left, NULs included.
  std::string Bytes(std::size_t count) {
    const std::string bytes(rest_.substr(0, count));
    rest_.remove_prefix(bytes.size());
    return bytes;
  }

  // Everything not read yet, NULs included.
  std::string Rest() {
    const std::string rest(rest_);
    rest_ = std::string_view();
    return rest;
  }

 private:
  std::string_view rest_;
};

}  // namespace fuzz

// The one shape in which a platform call reports failure: its value, or the
// Windows error code the call left (GetLastError, or the status it returned).
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace platform {

// A Windows error code; never 0 (ERROR_SUCCESS) when it stands for a failure.
struct WinError {
  std::uint32_t code = 0;
};

template <typename T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ErrorOr(WinError error) : state_(std::in_place_index<1>, error) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool ok() const { return state_.index() == 0; }
  // 0 when the call succeeded.
  std::uint32_t error() const { return ok() ? 0 : std::get<1>(state_).code; }

  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  T value_or(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

 private:
  std::variant<T, WinError> state_;
};

// What a call that yields nothing but success gives.
struct Done {};
using Status = ErrorOr<Done>;

inline Status Success() {
  return Done{};
}

}  // namespace platform

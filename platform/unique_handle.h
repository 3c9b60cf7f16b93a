// One RAII owner for every kind of handle the platform seam hands out.
// A handle value of 0 means "none" for every kind; the Win32 side maps
// INVALID_HANDLE_VALUE to 0 so that callers test one thing only.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

class Platform;

enum class RegKeyHandle : std::uintptr_t {};
enum class FindHandle : std::uintptr_t {};
enum class KernelHandle : std::uintptr_t {};
enum class WindowHandle : std::uintptr_t {};
enum class ModuleHandle : std::uintptr_t {};
enum class WindowStationHandle : std::uintptr_t {};

// Each trait names the handle type and the platform call that releases it.
struct RegKeyTraits {
  using Value = RegKeyHandle;
  static void Close(Platform& os, Value value);
};
struct FindTraits {
  using Value = FindHandle;
  static void Close(Platform& os, Value value);
};
struct KernelTraits {
  using Value = KernelHandle;
  static void Close(Platform& os, Value value);
};

template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() = default;
  UniqueHandle(Platform& os, Value value) : os_(&os), value_(value) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept
      : os_(other.os_), value_(std::exchange(other.value_, Value{})) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      os_ = other.os_;
      value_ = std::exchange(other.value_, Value{});
    }
    return *this;
  }
  ~UniqueHandle() { reset(); }

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != Value{}; }

  void reset() {
    if (os_ != nullptr && value_ != Value{}) {
      Traits::Close(*os_, std::exchange(value_, Value{}));
    }
  }

 private:
  Platform* os_ = nullptr;
  Value value_{};
};

using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueKernelHandle = UniqueHandle<KernelTraits>;

}  // namespace platform

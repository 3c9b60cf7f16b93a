// GoogleTest's own hook for port settings, used in the cross build only.
//
// The toolchain's default thread model has no std::mutex, which GoogleTest's
// Notification is built on. Notification only serves GoogleTest's tests of
// its own threads; the contract suite runs on one thread.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  void Notify() { notified_ = true; }
  void WaitForNotification() {
    while (!notified_) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing

/*
 * Records each platform call through OnCall and decides whether it fails: by its overall number
 * first, then by a rule kept per operation, which the Fail methods set.
 */
#include "tests/unit/fake_platform.h"

namespace fake {

void FakePlatform::FailNext(Op op, int times, std::uint32_t error) {
  FailAfter(op, 0, times, error);
}

void FakePlatform::FailAlways(Op op, std::uint32_t error) {
  FailNext(op, -1, error);
}

void FakePlatform::FailAfter(Op op, int successes, int times, std::uint32_t error) {
  // Replaces an earlier rule for this operation; counts left in it are lost.
  failures_[op] = Failure{successes, times, error};
}

void FakePlatform::ClearFailures() {
  failures_.clear();
  failCallIndex_.reset();
}

void FakePlatform::FailCall(std::uint64_t index, std::uint32_t error) {
  failCallIndex_ = index;
  failCallError_ = error;
}

std::optional<platform::WinError> FakePlatform::OnCall(Op op) {
  const char* operation = OperationName(op);
  journal.emplace_back(operation);
  ++callCount_;
  if (beforeCall)
    beforeCall(operation);
  if (failCallIndex_ && *failCallIndex_ == callCount_)
    return platform::WinError{failCallError_};
  const auto it = failures_.find(op);
  // A spent rule stays in the map with remaining at 0; a negative count never runs down.
  if (it == failures_.end() || it->second.remaining == 0)
    return std::nullopt;
  if (it->second.pass > 0) {
    --it->second.pass;
    return std::nullopt;
  }
  if (it->second.remaining > 0)
    --it->second.remaining;
  return platform::WinError{it->second.error};
}

}  // namespace fake

// The in-memory Windows as the tests drive it: the model, with every call
// noted in a journal and failed on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/windows_model.h"

namespace fake {

// The model's state types and helpers, by the names the tests know them.
using namespace model;  // NOLINT(google-build-using-namespace)

class FakePlatform : public model::WindowsModel, private model::CallObserver {
 public:
  FakePlatform() { SetObserver(this); }

  // Every platform call by name, in order: for tests of what comes first.
  std::vector<std::string> journal;
  // Runs at the start of every platform call, before failure injection is
  // consulted: lets a test change the machine at a given point of a run.
  std::function<void(const std::string& operation)> beforeCall;

  // Failure injection. A failing call is still recorded; `error` is the
  // Windows error it fails with.
  void FailNext(Op op, int times = 1, std::uint32_t error = 5);
  void FailAlways(Op op, std::uint32_t error = 5);
  // Lets `successes` calls pass, then fails the next `times` calls.
  void FailAfter(Op op, int successes, int times = 1, std::uint32_t error = 5);
  void ClearFailures();
  // The call with this number (counted from 1 over all operations) fails.
  void FailCall(std::uint64_t index, std::uint32_t error = 5);
  std::uint64_t CallCount() const { return callCount_; }

 private:
  struct Failure {
    int pass = 0;       // calls still to let through first
    int remaining = 0;  // < 0: always
    std::uint32_t error = 5;
  };
  std::optional<platform::WinError> OnCall(Op op) override;

  std::map<Op, Failure> failures_;
  std::uint64_t callCount_ = 0;
  std::optional<std::uint64_t> failCallIndex_;
  std::uint32_t failCallError_ = 5;
};

}  // namespace fake

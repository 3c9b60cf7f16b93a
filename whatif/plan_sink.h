// Where a what-if run hands its plan: one statement per step, in the order
// the run would take them. The run log is one; the what-if needs no more of
// it than this.
#pragma once

#include <string>

namespace whatif {

class PlanSink {
 public:
  // The changes the logic reports are only planned from now on.
  virtual void StartPlan() = 0;
  // One step of the plan, as it is to be read.
  virtual void WritePlanStep(const std::string& step) = 0;

 protected:
  PlanSink() = default;
  PlanSink(const PlanSink&) = default;
  PlanSink& operator=(const PlanSink&) = default;
  ~PlanSink() = default;
};

}  // namespace whatif

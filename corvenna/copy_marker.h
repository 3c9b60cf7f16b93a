// The marker that stands in the install folder while a copy runs: a run
// that ends removes it; one that finds it knows the last copy was cut short,
// and when that copy began.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "run/run_log.h"

namespace corvenna {

inline constexpr char kCopyMarkerName[] = "Corvenna.copying";

class CopyMarker {
 public:
  CopyMarker(platform::Platform& os, run::RunLog& log, std::string path);
  CopyMarker(const CopyMarker&) = delete;
  CopyMarker& operator=(const CopyMarker&) = delete;
  // A run that ends without Release or Keep leaves the marker, as a kill
  // does: only a run that knows its copy is whole removes it.
  ~CopyMarker() = default;

  enum class Taken {
    kHeld,       // this run holds it
    kUnguarded,  // it cannot be made: the copy goes on as it always did
    kRefused,    // the name is taken by a folder or a link, or another run
                 // held it for all of the wait: nothing may be copied
  };
  // Holds the marker for this copy, waiting at most `waitSeconds` while
  // another run holds it. A marker that a cut copy left, holding that copy's
  // start, is taken over; one that holds no start, or one later than now, is
  // removed and a new one made.
  Taken Take(std::uint32_t waitSeconds);
  // When the copy that was cut short began, where a marker told it.
  std::optional<std::uint64_t> cutCopyStarted() const { return cutCopyStarted_; }
  // Removes the marker, also a read-only one.
  void Release();
  // Lets the marker go but leaves it in place, for the next run to find.
  void Keep() { marker_.reset(); }

 private:
  // The start a marker holds in its bytes, where it holds a valid one.
  std::optional<std::uint64_t> ReadStart(platform::KernelHandle marker, std::uint64_t now);

  platform::Platform& os_;
  run::RunLog& log_;
  std::string path_;
  platform::UniqueKernelHandle marker_;
  std::optional<std::uint64_t> cutCopyStarted_;
};

}  // namespace corvenna

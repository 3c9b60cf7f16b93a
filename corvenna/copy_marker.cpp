/*
 * Guards a copy with a marker file that holds the copy's start time in decimal digits. Take opens
 * or makes the file and keeps its handle in marker_, and Release deletes it once the copy is
 * whole. A marker found with a believable start means that an earlier copy was cut, and that start
 * goes into cutCopyStarted_. One with an unbelievable start is deleted, and a second attempt makes
 * a new one.
 */
#include "corvenna/copy_marker.h"

#include <utility>

#include "run/plain_file.h"
#include "text/log_text.h"

namespace corvenna {
namespace {

// A file time in decimal digits is at most 20 of them.
constexpr std::uint32_t kLongestStart = 20;

std::optional<std::uint64_t> StartNumber(const std::string& text) {
  if (text.empty() || text.size() > kLongestStart ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so that value never wraps. With 1844674407370955161 so far, a
    // next digit 5 still fits and gives UINT64_MAX, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  // Zero passes as digits but counts as no start.
  return value == 0 ? std::nullopt : std::optional<std::uint64_t>(value);
}

}  // namespace

CopyMarker::CopyMarker(platform::Platform& os, run::RunLog& log, std::string path)
    : os_(os), log_(log), path_(std::move(path)) {}

std::optional<std::uint64_t> CopyMarker::ReadStart(platform::KernelHandle marker,
                                                   std::uint64_t now) {
  // One byte more than the longest number, so that longer content fills all 21 bytes and
  // StartNumber refuses it by its length instead of taking its first 20 digits. A failed read
  // gives the empty text, which is refused too.
  unsigned char bytes[kLongestStart + 1];
  const platform::ErrorOr<std::uint32_t> read = os_.ReadFile(marker, bytes, sizeof bytes);
  const std::string text = read ? std::string(bytes, bytes + *read) : std::string();
  const std::optional<std::uint64_t> start = StartNumber(text);
  if (!start) {
    log_.Write("The copy marker " + text::Quoted(path_) +
               " holds no valid start time: it is removed, and no copy counts as cut short");
    return std::nullopt;
  }
  if (*start > now) {
    log_.Write("The copy marker " + text::Quoted(path_) + " holds the start time " +
               text::FileTimeText(*start) +
               ", later than now: it is removed, and no copy counts as cut short");
    return std::nullopt;
  }
  return start;
}

CopyMarker::Taken CopyMarker::Take(std::uint32_t waitSeconds) {
  // The start of this run's copy, which its marker holds.
  const std::uint64_t now = os_.GetSystemTimeAsFileTime();
  // A marker found untrustworthy is removed once, then one is made anew.
  for (int attempt = 0; attempt < 2; ++attempt) {
    run::HeldFile held = run::HoldPlainFile(os_, path_, waitSeconds, log_);
    switch (held.outcome) {
      case run::HeldFile::Outcome::kNotPlain:
        log_.WriteCause("Nothing is copied: the copy marker " + held.cause +
                        "; nothing is deleted or written through it");
        return Taken::kRefused;
      case run::HeldFile::Outcome::kTimedOut:
        log_.WriteCause("Nothing is copied. " + held.cause);
        return Taken::kRefused;
      case run::HeldFile::Outcome::kUnavailable:
        // The copy goes on as it always did, only unguarded.
        log_.Write("No copy marker " + text::Quoted(path_) + " (" + log_.ErrorText(held.error) +
                   "): a copy cut short will not be known");
        return Taken::kUnguarded;
      case run::HeldFile::Outcome::kHeld:
        break;
    }
    // A new marker is held even when its time cannot be written; a later run that finds it without
    // digits removes it as holding no valid start.
    if (held.madeNew) {
      const platform::Status written = os_.WriteFile(held.handle.get(), std::to_string(now));
      if (!written) {
        log_.Write("The copy marker " + text::Quoted(path_) + " could not take its time (" +
                   log_.ErrorText(written.error()) + "): a cut copy will not be repaired");
      }
      marker_ = std::move(held.handle);
      return Taken::kHeld;
    }
    // The old start is not overwritten when the marker is taken over. Should this run be cut as
    // well, the next one still compares from the first cut copy on.
    cutCopyStarted_ = ReadStart(held.handle.get(), now);
    if (cutCopyStarted_) {
      log_.Write("A copy that began " + text::FileTimeText(*cutCopyStarted_) +
                 " was cut short: installed files changed since then are compared with the pack");
      marker_ = std::move(held.handle);
      return Taken::kHeld;
    }
    // The deletion takes effect when the handle closes as held leaves scope at the end of this
    // pass, which frees the name for the second one.
    const platform::Status removed = run::DeleteWhenClosed(os_, held.handle.get(), path_);
    if (!removed) {
      // Held all the same, so that runs do not copy at once; its time is
      // never trusted.
      log_.Write("The copy marker " + text::Quoted(path_) + " could not be removed (" +
                 log_.ErrorText(removed.error()) + ")");
      marker_ = std::move(held.handle);
      return Taken::kHeld;
    }
  }
  log_.Write("The copy marker " + text::Quoted(path_) +
             " came back after it was removed: a copy cut short will not be known");
  return Taken::kUnguarded;
}

void CopyMarker::Release() {
  // Nothing is held after an unguarded or refused Take, or after Keep.
  if (!marker_)
    return;
  const platform::Status removed = run::DeleteWhenClosed(os_, marker_.get(), path_);
  if (!removed) {
    log_.Write("Could not remove the copy marker " + text::Quoted(path_) + ": " +
               log_.ErrorText(removed.error()));
  }
  marker_.reset();
}

}  // namespace corvenna

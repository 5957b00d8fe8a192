/*
 * Counts the changes of a run and prints its progress, either as a status line rewritten in place
 * or as plain lines spaced out in time. Callers report each start and end, then call show; on a
 * terminal they call hide before they print anything else.
 */
#include "syncer/progress.hpp"

#include <fmt/format.h>

#include <ostream>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "syncer/duration.hpp"

namespace ferroxctl::syncer {
namespace {

constexpr auto kPlainEvery = std::chrono::seconds(30);
// Returns to the line start and erases to its end, so a shorter text leaves no remains of a longer
// one.
constexpr const char* kClearLine = "\r\x1b[K";

std::string seconds(std::chrono::steady_clock::duration d) {
  return formatDuration(std::chrono::duration_cast<std::chrono::seconds>(d));
}

}  // namespace

ProgressLine::ProgressLine(Console& console, Clock& clock, bool terminal, std::size_t total)
    : console_(console),
      clock_(clock),
      terminal_(terminal),
      total_(total),
      start_(clock.steadyNow()),
      lastPlain_(start_) {}

void ProgressLine::started() { ++inFlight_; }

void ProgressLine::ended(bool ran) {
  // A change settled without running was never counted as in flight, so only ran_ changes lower
  // the number.
  if (ran && inFlight_ > 0) --inFlight_;
  if (ran) ++ran_;
  ++done_;
}

std::string ProgressLine::text() {
  auto elapsed = clock_.steadyNow() - start_;
  std::string line = fmt::format("Progress: {}/{} done, {} in flight, {} elapsed", done_, total_,
                                 inFlight_, seconds(elapsed));
  // The changes that ran tell how long the rest takes; the ones settled
  // without running took no time.
  if (ran_ > 0 && done_ < total_)
    line += fmt::format(", about {} left", seconds(elapsed * (total_ - done_) / done_));
  return line;
}

void ProgressLine::show() {
  if (terminal_) {
    // The line has no line break, so without the flush it could stay in the buffer unseen.
    console_.out() << kClearLine << text() << std::flush;
    shown_ = true;
    return;
  }
  auto now = clock_.steadyNow();
  // lastPlain_ begins at the start time, so a run shorter than 30 seconds prints no plain line.
  if (now - lastPlain_ < kPlainEvery) return;
  lastPlain_ = now;
  console_.out() << text() << "\n";
}

void ProgressLine::hide() {
  if (!terminal_ || !shown_) return;
  console_.out() << kClearLine << std::flush;
  shown_ = false;
}

}  // namespace ferroxctl::syncer

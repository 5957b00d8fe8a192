#pragma once

#include <chrono>

namespace ferroxctl {

class Event;

/// Wall-clock time and waiting. Abstract so report names, expiry checks and
/// the provisioning poll interval can be tested without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  /// The current wall-clock time.
  virtual std::chrono::system_clock::time_point now() = 0;
  /// A monotonic reading for measuring durations.
  virtual std::chrono::steady_clock::time_point steadyNow() = 0;
  /// Blocks the calling thread for `d`.
  virtual void sleep(std::chrono::nanoseconds d) = 0;
  /// Blocks until `event` is set or `bound` has passed on this clock; whether
  /// it was set. The default sleeps the whole bound unless the event is
  /// already set, which is right for a clock whose sleep takes no time.
  virtual bool waitFor(Event& event, std::chrono::nanoseconds bound);
};

/// The real clock.
Clock& systemClock();

/// A clock for tests: time stands still until advanced; sleep advances it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start = {}) : now_(start) {}
  std::chrono::system_clock::time_point now() override { return now_; }
  std::chrono::steady_clock::time_point steadyNow() override {
    return std::chrono::steady_clock::time_point(now_.time_since_epoch());
  }
  void sleep(std::chrono::nanoseconds d) override {
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    slept += d;
  }
  void advance(std::chrono::nanoseconds d) { sleep(d); }
  /// Total time spent in sleep().
  std::chrono::nanoseconds slept{0};

 private:
  std::chrono::system_clock::time_point now_;
};

}  // namespace ferroxctl

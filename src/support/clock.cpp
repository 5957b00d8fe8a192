/*
 * Binds the clock interface to the system's clocks and real sleeping, and gives other clocks a
 * bounded wait built on their own sleep.
 */
#include "support/clock.hpp"

#include <thread>

#include "support/event.hpp"

namespace ferroxctl {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steadyNow() override {
    return std::chrono::steady_clock::now();
  }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  // Leaves the wait to the event, where the default would sleep the whole bound even if the event
  // were set meanwhile.
  bool waitFor(Event& event, std::chrono::nanoseconds bound) override {
    return event.waitFor(bound);
  }
};

}  // namespace

bool Clock::waitFor(Event& event, std::chrono::nanoseconds bound) {
  if (event.isSet()) return true;
  sleep(bound);
  // Asked again, since the event may have been set during the sleep.
  return event.isSet();
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace ferroxctl

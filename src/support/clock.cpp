/*
 * Implements Clock with the standard library's clocks and a real thread sleep.
 */
#include "support/clock.hpp"

#include <thread>

namespace ferroxctl {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steadyNow() override {
    return std::chrono::steady_clock::now();
  }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& systemClock() {
  // Built on the first call, which the language makes thread-safe, then shared by later callers,
  // who must not delete it.
  static SystemClock clock;
  return clock;
}

}  // namespace ferroxctl

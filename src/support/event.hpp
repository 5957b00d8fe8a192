#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ferroxctl {

/// A one-time signal from one thread to those waiting for it: once set, it
/// stays set. Waits with a bound go through a Clock (Clock::waitFor), so
/// tests decide when a bound has passed.
class Event {
 public:
  /// Sets it and wakes every waiter; what the setter wrote before is visible
  /// to them.
  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  /// Whether it has been set.
  bool isSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  /// Blocks until it is set or `bound` has passed on the steady clock;
  /// whether it was set.
  bool waitFor(std::chrono::nanoseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace ferroxctl

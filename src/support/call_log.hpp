#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {

class Clock;
class Console;

/// The log of calls to outside systems that `-v` asks for: one line per call
/// on standard error (standard output stays the run's own), with the
/// service, the operation, what it was about, the result and how long it
/// took on the injected clock. Clients are handed one by the factories; a
/// client nobody handed one logs nothing. What a client names as the object
/// and the result is never a secret: names, addresses, paths and filters,
/// statuses and counts, and error texts as the tool shows them anyway.
class CallLog {
 public:
  /// Logs nothing.
  CallLog() = default;
  /// Writes to `console.err()`, timing on `clock`.
  CallLog(Console& console, Clock& clock) : console_(&console), clock_(&clock) {}
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  /// Whether lines are written at all.
  bool on() const { return console_ != nullptr; }
  /// A reading of the clock to time a call from.
  std::chrono::steady_clock::time_point now() const;
  /// Writes the line of one call: "call SERVICE OPERATION OBJECT: RESULT in
  /// 12.5 ms" (without OBJECT when it is empty). Control characters of the
  /// object and the result are escaped, an object beyond 200 bytes is cut
  /// there (at a character's start) with "…", and only the result's first
  /// line is kept. Lines of several threads never mix.
  void write(std::string_view service, std::string_view operation, std::string_view object,
             std::string_view result, std::chrono::nanoseconds took);

 private:
  Console* console_ = nullptr;
  Clock* clock_ = nullptr;
  std::mutex mutex_;
};

/// The log of whoever was handed none: it writes nothing.
CallLog& noCallLog();

/// One call being timed: made just before the call, `done` just after it.
/// With the log off it reads no clock and writes nothing.
class CallTimer {
 public:
  CallTimer(CallLog& log, std::string_view service, std::string_view operation, std::string object);
  /// Writes the call's line with `result`.
  void done(std::string_view result);
  /// Writes "ok" (or `ok`) for a success, else "failed: " and the error.
  template <class T>
  void done(const Result<T>& answer, std::string_view ok = "ok") {
    if (!log_.on()) return;
    if (answer)
      done(ok);
    else
      done("failed: " + answer.error().message);
  }

 private:
  CallLog& log_;
  std::string_view service_, operation_;
  std::string object_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace ferroxctl

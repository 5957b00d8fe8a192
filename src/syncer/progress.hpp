#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ferroxctl {
class Clock;
class Console;
}  // namespace ferroxctl

namespace ferroxctl::syncer {

/// Where a parallel run stands, for an operator who watches it wait: on a
/// terminal one status line rewritten in place, otherwise a plain line at
/// most every 30 seconds. Not thread-safe: the executor calls it under the
/// lock it prints the changes' lines with.
class ProgressLine {
 public:
  ProgressLine(Console& console, Clock& clock, bool terminal, std::size_t total);

  /// A change has started / has ended (run or settled without running).
  void started();
  void ended(bool ran);
  /// Shows the line: on a terminal it replaces the one shown before; else it
  /// is printed when 30 s have passed since the last one.
  void show();
  /// Takes the status line off a terminal before other lines are printed.
  void hide();

  /// "Progress: 12/120 done, 8 in flight, 1m30s elapsed, about 13m30s left";
  /// no estimate before the first change that ran has ended.
  std::string text();

 private:
  Console& console_;
  Clock& clock_;
  bool terminal_;
  std::size_t total_;
  std::size_t done_ = 0, inFlight_ = 0, ran_ = 0;
  std::chrono::steady_clock::time_point start_, lastPlain_;
  bool shown_ = false;
};

}  // namespace ferroxctl::syncer

/*
 * Exercises the call log with a console that keeps its text and a clock that moves only when told
 * to, so whole lines can be compared exactly, durations included. The tests cover the line's
 * format, the timer's way through done into write, a log that is off, and writes from several
 * threads. Each console starts empty, so the expected text is everything that was written.
 */
#include "support/call_log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/clock.hpp"
#include "support/console.hpp"

namespace ferroxctl {
namespace {

using namespace std::chrono_literals;

TEST(CallLog, WritesOneEscapedLinePerCallOnStandardError) {
  struct Case {
    const char* name;
    std::string object, result;
    std::chrono::nanoseconds took;
    std::string line;
  };
  // "(|" and 197 letters fill bytes 0 to 198, so é takes bytes 199 and 200 and a cut at 200 would
  // split it. The expected line therefore keeps 199 bytes.
  const std::string longFilter = "(|" + std::string(197, 'a') + "é)";  // é starts at byte 199
  const std::vector<Case> cases = {
      {"plain", "morna-dbl-1", "ok", 12500us, "call S Op morna-dbl-1: ok in 12.5 ms\n"},
      {"no object", "", "200", 0ns, "call S Op: 200 in 0.0 ms\n"},
      {"seconds stay milliseconds", "x", "ok", 1500ms, "call S Op x: ok in 1500.0 ms\n"},
      {"control characters from outside", "a\x1b[2Jb", "failed: no\rpe", 1ms,
       "call S Op a\\x1b[2Jb: failed: no\\rpe in 1.0 ms\n"},
      {"only the result's first line", "x", "failed: first\nsecond\n", 1ms,
       "call S Op x: failed: first in 1.0 ms\n"},
      {"a long object is cut before a whole character", longFilter, "3 entries", 1ms,
       "call S Op (|" + std::string(197, 'a') + "…: 3 entries in 1.0 ms\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringConsole console;
    FakeClock clock;
    CallLog log(console, clock);
    // Called directly rather than through a CallTimer, so the duration is the table's and the fake
    // clock plays no part.
    log.write("S", "Op", c.object, c.result, c.took);
    EXPECT_EQ(console.errors(), c.line);
    EXPECT_EQ(console.output(), "") << "standard output stays the run's own";
  }
}

// The three timers take the plain success, the success with a text of its own and the failure
// through done, all on one log whose lines add up in order.
TEST(CallLog, TimerMeasuresOnTheInjectedClockAndNamesTheOutcome) {
  StringConsole console;
  FakeClock clock;
  CallLog log(console, clock);
  {
    CallTimer timer(log, "People", "GetGroup", "groups/abc");
    clock.advance(42ms);
    // The value 7 must not show: a success is logged as "ok" unless the caller gives another text.
    timer.done(Result<int>(7));
  }
  {
    CallTimer timer(log, "IAM", "Read2", "groupmgr/group/x");
    clock.advance(3ms);
    timer.done(Result<int>(7), "404");
  }
  {
    CallTimer timer(log, "SMTP", "send", "a@b.example");
    clock.advance(1ms);
    // The error ends in a newline, which would break the line if write did not stop the result at
    // the first one.
    timer.done(Result<void>(fail("refused\n")));
  }
  EXPECT_EQ(console.errors(),
            "call People GetGroup groups/abc: ok in 42.0 ms\n"
            "call IAM Read2 groupmgr/group/x: 404 in 3.0 ms\n"
            "call SMTP send a@b.example: failed: refused in 1.0 ms\n");
}

TEST(CallLog, WithoutOneNothingIsWritten) {
  CallLog& off = noCallLog();
  EXPECT_FALSE(off.on());
  CallTimer timer(off, "IAM", "Read2", "x");
  timer.done("ok");  // must not reach any console
  // write has to check for itself that the log is on, or it would go through a null console
  // pointer.
  off.write("IAM", "Read2", "x", "ok", 1ms);
}

TEST(CallLog, LinesOfSeveralThreadsStayWhole) {
  StringConsole console;
  FakeClock clock;
  CallLog log(console, clock);
  std::vector<std::thread> workers;
  // Eight threads share one log, so without its lock their lines could run into each other.
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        log.write("provisioning", "EditMailbox", "worker-" + std::to_string(t), "ok", 1ms);
    });
  // Joined before the text is read, as errors() is called outside the log's lock.
  for (auto& w : workers) w.join();
  std::istringstream lines(console.errors());
  const std::regex whole("call provisioning EditMailbox worker-[0-7]: ok in 1\\.0 ms");
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n)
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  // The pattern alone would not notice lost lines; the count of 8 * 200 = 1600 does.
  EXPECT_EQ(n, 8 * 200);
}

}  // namespace
}  // namespace ferroxctl

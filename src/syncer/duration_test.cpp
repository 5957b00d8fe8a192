/*
 * Runs formatDuration over a table of durations and over both ends of the 64-bit nanosecond range,
 * comparing the whole text.
 */
#include "syncer/duration.hpp"

#include <gtest/gtest.h>

namespace ferroxctl::syncer {
namespace {

using namespace std::chrono_literals;

// Pairs such as 999ns and 1500ns or 59s and 60s lie on both sides of a unit change.
TEST(FormatDuration, LargestUnitsFirstAndTrailingZerosDropped) {
  const struct {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {812us, "812µs"},
      {1500ns, "1.5µs"},
      {250400us, "250.4ms"},
      {1ms, "1ms"},
      {1500ms, "1.5s"},
      {1s + 1ns, "1.000000001s"},
      {59s, "59s"},
      {60s, "1m0s"},
      {3min + 2250ms, "3m2.25s"},
      {1h, "1h0m0s"},
      {26h + 3min + 4s, "26h3m4s"},
      {-1500ms, "-1.5s"},
      {-812us, "-812µs"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.d), c.text) << c.d.count();
}

// The smallest count lies one nanosecond further from zero than the largest, hence 808 against 807
// at the end.
TEST(FormatDuration, ExtremesDoNotOverflow) {
  EXPECT_EQ(formatDuration(std::chrono::nanoseconds::max()), "2562047h47m16.854775807s");
  EXPECT_EQ(formatDuration(std::chrono::nanoseconds::min()), "-2562047h47m16.854775808s");
}

}  // namespace
}  // namespace ferroxctl::syncer

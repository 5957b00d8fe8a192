/*
 * Checks the RFC 3339 reader and formatter together. A table pairs inputs with their expected UTC
 * text or a refusal, and accepted inputs make the round trip through NanoTime. A second test
 * covers times that the wide type holds but NanoTime does not, and the smallest non-zero fraction.
 */
#include "support/rfc3339.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

TEST(Rfc3339, ReadsOnlyWellFormedTimesThatExist) {
  const struct {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z"},
      {"2024-01-02t03:04:05z", "2024-01-02T03:04:05Z"},
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z"},
      {"2024-01-02T03:04:05.1Z", "2024-01-02T03:04:05.1Z"},
      {"2024-01-02T03:04:05.123456789Z", "2024-01-02T03:04:05.123456789Z"},
      {"2024-01-02T00:30:00+01:00", "2024-01-01T23:30:00Z"},
      {"2024-12-31T23:30:00-02:30", "2025-01-01T02:00:00Z"},
      {"2024-02-31T00:00:00Z", nullptr},  // no such day
      {"2023-02-29T00:00:00Z", nullptr},
      {"2024-04-31T00:00:00Z", nullptr},
      {"2024-13-01T00:00:00Z", nullptr},
      {"2024-01-02T24:00:00Z", nullptr},
      {"2024-01-02T03:60:00Z", nullptr},
      {"2024-01-02T03:04:05.1234567890Z", nullptr},  // finer than a nanosecond
      {"2024-01-02T03:04:05.Z", nullptr},
      {"2024-01-02T03:04:05+24:00", nullptr},
      {"2024-01-02T03:04:05+0100", nullptr},
      {"2024-01-02T03:04:05", nullptr},
      {"2024-01-02 03:04:05Z", nullptr},
      {"2024-01-02T03:04:05Zjunk", nullptr},
      {"2024-1-02T03:04:05Z", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto t = parseRfc3339(c.in);
    // Both readers must agree on the whole table, since its accepted times lie well inside
    // NanoTime's range.
    EXPECT_EQ(readRfc3339(c.in).has_value(), c.out != nullptr) << c.in;
    if (!c.out) {
      EXPECT_FALSE(t.has_value()) << c.in;
      // A refused input has no time to format.
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.in;
    EXPECT_EQ(formatRfc3339(*t), c.out) << c.in;
  }
}

TEST(Rfc3339, TimesBeyondANanosecondClockAreReadButNotConverted) {
  // The last one is close to the limit: a signed 64-bit nanosecond count reaches back only to
  // September 1677.
  for (const char* far : {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1677-01-01T00:00:00Z"}) {
    EXPECT_TRUE(readRfc3339(far).has_value()) << far;
    EXPECT_FALSE(parseRfc3339(far).has_value()) << far;
  }
  auto late = readRfc3339("9999-12-31T23:59:59.5Z");
  ASSERT_TRUE(late);
  // The last whole second of the year 9999; the half second stays apart in the nanoseconds field.
  EXPECT_EQ(late->seconds, 253402300799);
  EXPECT_EQ(late->nanoseconds, 500000000);
  // Eight leading zeros in the fraction must survive both reading and writing.
  EXPECT_EQ(formatRfc3339(*parseRfc3339("1970-01-01T00:00:00.000000001Z")),
            "1970-01-01T00:00:00.000000001Z");
}

}  // namespace
}  // namespace ferroxctl

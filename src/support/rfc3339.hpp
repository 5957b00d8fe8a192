#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one reader and writer of RFC 3339 times ("2024-01-02T03:04:05.5Z").

namespace ferroxctl {

/// A time to the nanosecond, as the records and the token cache hold it.
using NanoTime = std::chrono::sys_time<std::chrono::nanoseconds>;

/// An RFC 3339 time as read: whole seconds since 1970 (UTC) and the fraction.
/// Wider than NanoTime, which covers only about 1678 to 2262.
struct Rfc3339Time {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

/// Reads `text` strictly: "YYYY-MM-DDTHH:MM:SS", a date that exists, hours up
/// to 23, minutes up to 59, seconds up to 60 (a leap second); then an optional
/// fraction of one to nine digits; then "Z" or an offset "+HH:MM"/"-HH:MM".
/// "T" and "Z" may be lower case. Anything else fails.
std::optional<Rfc3339Time> readRfc3339(std::string_view text);

/// readRfc3339 as a NanoTime; also fails for a time NanoTime cannot hold.
std::optional<NanoTime> parseRfc3339(std::string_view text);

/// The time in UTC, e.g. "2024-01-02T03:04:05Z"; a fraction only when it is
/// not zero, without trailing zeros ("…05.25Z").
std::string formatRfc3339(NanoTime t);

}  // namespace ferroxctl

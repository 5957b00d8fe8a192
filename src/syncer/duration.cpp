#include "syncer/duration.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace ferroxctl::syncer {
namespace {

// `v` divided by 10^digits, written with up to `digits` decimals.
std::string fixedPoint(std::uint64_t v, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string text = fmt::format("{}", v / scale);
  std::string frac = fmt::format("{:0{}}", v % scale, digits);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) text += "." + frac;
  return text;
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  const std::int64_t n = d.count();
  // The magnitude of the most negative value still fits an unsigned 64-bit number.
  const std::uint64_t u = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  const std::string sign = n < 0 ? "-" : "";
  constexpr std::uint64_t second = 1'000'000'000;
  if (u == 0) return "0s";
  if (u < 1'000) return fmt::format("{}{}ns", sign, u);
  if (u < 1'000'000) return sign + fixedPoint(u, 3) + "µs";
  if (u < second) return sign + fixedPoint(u, 6) + "ms";
  std::string text = fixedPoint(u % (60 * second), 9) + "s";
  const std::uint64_t minutes = u / (60 * second);
  if (minutes > 0) {
    text = fmt::format("{}m", minutes % 60) + text;
    if (minutes >= 60) text = fmt::format("{}h", minutes / 60) + text;
  }
  return sign + text;
}

}  // namespace ferroxctl::syncer

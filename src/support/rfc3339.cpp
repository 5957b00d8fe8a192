/*
 * Converts between RFC 3339 text and time values. Reading checks the fixed-width date and time
 * first, then an optional fraction and the zone, and reduces the result to UTC seconds plus
 * nanoseconds. The narrower NanoTime is built from that only after a range check. Formatting goes
 * the other way and always writes UTC.
 */
#include "support/rfc3339.hpp"

#include <fmt/format.h>

namespace ferroxctl {
namespace {

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  // Checked before any access, so callers may pass a position beyond the end of the text.
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Whole seconds a NanoTime holds with room for any fraction.
constexpr std::int64_t kNanoTimeSeconds = 9'223'372'035;

}  // namespace

std::optional<Rfc3339Time> readRfc3339(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, sec;
  // Nineteen characters of date and time plus at least one for the zone; this also makes reading
  // s[19] below valid.
  if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // ok() refuses days such as 31 February. Second 60 passes and carries into the next minute in
  // the final sum.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::size_t pos = 19;
  std::int32_t ns = 0;
  if (s[pos] == '.') {
    const std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start || pos - start > 9) return std::nullopt;
    // Missing digits count as zeros up to nine places, so ".25" gives 250000000.
    for (std::size_t i = start; i < start + 9; ++i) ns = ns * 10 + (i < pos ? s[i] - '0' : 0);
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // Signed minutes: "-02:30" gives -150.
    offset = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const std::int64_t days = sys_days{ymd}.time_since_epoch().count();
  // The offset is subtracted to reach UTC: 00:30 at +01:00 is 1800 - 3600 = -1800 seconds, thus
  // 23:30 on the day before.
  return Rfc3339Time{days * 86400 + h * 3600 + mi * 60 + sec - std::int64_t{offset} * 60, ns};
}

std::optional<NanoTime> parseRfc3339(std::string_view text) {
  auto t = readRfc3339(text);
  // Must come before the conversion below, where seconds outside this range would overflow the
  // 64-bit nanosecond count.
  if (!t || t->seconds < -kNanoTimeSeconds || t->seconds > kNanoTimeSeconds) return std::nullopt;
  return NanoTime{std::chrono::seconds{t->seconds} + std::chrono::nanoseconds{t->nanoseconds}};
}

std::string formatRfc3339(NanoTime t) {
  using namespace std::chrono;
  // floor rounds down before 1970 too, which keeps the time of day non-negative: one nanosecond
  // before the epoch is 23:59:59.999999999 on 1969-12-31.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<nanoseconds> hms{t - day};
  const int year = int(ymd.year());
  std::string out;
  if (year >= 0 && year <= 9999) {
    // Listings write two times per record: digits by hand, not through fmt.
    out.resize(19);
    auto put = [&out](std::size_t at, unsigned value, std::size_t width) {
      // Fills from the right, so value 7 at width 2 becomes "07".
      for (std::size_t i = width; i-- > 0; value /= 10) out[at + i] = char('0' + value % 10);
    };
    put(0, unsigned(year), 4);
    out[4] = '-';
    put(5, unsigned(ymd.month()), 2);
    out[7] = '-';
    put(8, unsigned(ymd.day()), 2);
    out[10] = 'T';
    put(11, unsigned(hms.hours().count()), 2);
    out[13] = ':';
    put(14, unsigned(hms.minutes().count()), 2);
    out[16] = ':';
    put(17, unsigned(hms.seconds().count()), 2);
  } else {
    out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, unsigned(ymd.month()),
                      unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(),
                      hms.seconds().count());
  }
  if (auto ns = hms.subseconds().count(); ns != 0) {
    std::string frac = fmt::format("{:09}", ns);
    // "050000000" becomes "05". A digit other than zero exists because ns is not zero here.
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  out += 'Z';
  return out;
}

}  // namespace ferroxctl

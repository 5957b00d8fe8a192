/*
 * Writes a time as one line of local time with English names and reads such a line back. Reading
 * splits the text at blanks, checks each part by itself and builds the calendar fields, and only
 * then resolves the zone: "UTC", "GMT" and numeric offsets by arithmetic, other names by asking
 * the C library about the local zone. Both directions depend on the process's time zone setting.
 * The text holds whole seconds, so a fraction does not survive the round trip.
 */
#include "cliupdater/updater/check_time.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <vector>

namespace ferroxctl::updater {
namespace {

// Fixed English names: the stored form must not depend on the user's locale.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two blanks in a row yield an empty part. That raises the count, so ParseCheckTime refuses such a
// text.
std::vector<std::string_view> splitBlanks(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t blank = s.find(' ', start);
    // After the last blank the length is npos - start, which substr cuts down to what is left.
    parts.push_back(s.substr(start, blank - start));
    if (blank == std::string_view::npos) return parts;
    start = blank + 1;
  }
}

// The digit check also keeps out a minus sign, which from_chars would accept. Callers allow at
// most 4 digits, so the value fits an int and the result of from_chars needs no check.
std::optional<int> number(std::string_view s, size_t minDigits, size_t maxDigits) {
  if (s.size() < minDigits || s.size() > maxDigits) return std::nullopt;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

template <size_t N>
bool isName(const std::array<std::string_view, N>& names, std::string_view s, int* index) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == s) {
      *index = static_cast<int>(i);
      return true;
    }
  return false;
}

// "+03", "-0430", "+05:30" as seconds east of UTC.
std::optional<long> numericOffset(std::string_view zone) {
  if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
  std::string digits;
  for (char c : zone.substr(1))
    if (c != ':') digits += c;
  if (digits.size() != 2 && digits.size() != 4) return std::nullopt;
  auto hours = number(std::string_view(digits).substr(0, 2), 2, 2);
  auto minutes = digits.size() == 4 ? number(std::string_view(digits).substr(2), 2, 2) : 0;
  if (!hours || !minutes || *hours > 14 || *minutes > 59) return std::nullopt;
  // "-0430" gives 4 * 3600 + 30 * 60 = 16200, returned as -16200.
  long offset = *hours * 3600L + *minutes * 60L;
  return zone[0] == '-' ? -offset : offset;
}

// The local time `fields` where the local zone is called `zone`, trying
// standard and summer time so an hour that exists in both resolves by name.
std::optional<time_t> localWithZone(const std::tm& fields, std::string_view zone) {
  // The flag -1 leaves the choice to the library, 0 forces standard time and 1 summer time. In the
  // hour that occurs twice in autumn, the forced values reach both instants and the zone name
  // picks one.
  for (int dst : {-1, 0, 1}) {
    // mktime rewrites its argument, so each attempt starts from a fresh copy.
    std::tm tm = fields;
    tm.tm_isdst = dst;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) continue;
    std::tm back{};
    localtime_r(&t, &back);
    // mktime shifts the hour when the flag does not suit the date, hence the comparison with the
    // original fields. In Berlin, 14:05 in January forced to summer time comes back as 13:05 CET
    // and is refused.
    if (back.tm_zone && zone == back.tm_zone && back.tm_hour == fields.tm_hour &&
        back.tm_min == fields.tm_min && back.tm_mday == fields.tm_mday)
      return t;
  }
  return std::nullopt;
}

}  // namespace

std::string FormatCheckTime(std::chrono::system_clock::time_point t) {
  time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{} {} {} {:02}:{:02}:{:02} {} {}", kWeekdays[tm.tm_wday], kMonths[tm.tm_mon],
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_zone ? tm.tm_zone : "UTC",
                     tm.tm_year + 1900);
}

std::optional<std::chrono::system_clock::time_point> ParseCheckTime(std::string_view text) {
  auto parts = splitBlanks(text);
  if (parts.size() != 6) return std::nullopt;
  int weekday = 0, month = 0;
  if (!isName(kWeekdays, parts[0], &weekday) || !isName(kMonths, parts[1], &month))
    return std::nullopt;
  auto day = number(parts[2], 1, 2);
  const std::string_view hms = parts[3];
  // With the length and both colons fixed, the three substr calls below stay in range.
  if (hms.size() != 8 || hms[2] != ':' || hms[5] != ':') return std::nullopt;
  auto hour = number(hms.substr(0, 2), 2, 2), minute = number(hms.substr(3, 2), 2, 2),
       second = number(hms.substr(6, 2), 2, 2);
  auto year = number(parts[5], 4, 4);
  if (!day || !hour || !minute || !second || !year) return std::nullopt;
  // Second 60 is refused as well. The day is not limited here; the calendar check below does that.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::tm fields{};
  fields.tm_year = *year - 1900;
  fields.tm_mon = month;
  fields.tm_mday = *day;
  fields.tm_hour = *hour;
  fields.tm_min = *minute;
  fields.tm_sec = *second;
  // Reject dates such as Feb 30 that the conversions would silently roll over.
  std::tm check = fields;
  time_t asUtc = timegm(&check);
  // timegm has normalized the copy: Feb 30 2022 becomes Mar 2, and day 0 the last day of the month
  // before, so a changed day or month reveals an impossible date.
  if (check.tm_mday != *day || check.tm_mon != month) return std::nullopt;

  const std::string_view zone = parts[4];
  std::optional<time_t> t;
  if (zone == "UTC" || zone == "GMT") {
    t = asUtc;
  } else if (auto offset = numericOffset(zone)) {
    // The offset counts east of UTC, so it is subtracted: 15:05:09 at +03 is 12:05:09 UTC.
    t = asUtc - *offset;
  } else {
    // localtime_r, used by localWithZone, is not required to pick up the TZ setting by itself.
    tzset();
    t = localWithZone(fields, zone);
  }
  if (!t) return std::nullopt;
  return std::chrono::system_clock::from_time_t(*t);
}

}  // namespace ferroxctl::updater

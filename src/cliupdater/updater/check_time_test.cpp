/*
 * Checks the stored form of a check time in both directions, with the local zone set to Berlin.
 * Expected instants are built by utc(), so the texts are compared with values that do not depend
 * on that zone. The cases cover writing, the round trip, zones other than the local one, and texts
 * that must be refused.
 */
#include "cliupdater/updater/check_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "testing/scoped_time_zone.hpp"

namespace ferroxctl::updater {
namespace {

using std::chrono::system_clock;

// The stored form is local time: every case runs in a zone with summer time.
class CheckTime : public ::testing::Test {
 protected:
  // Berlin is one hour ahead of UTC as CET and two as CEST; the local hours below follow from
  // that.
  ferroxtest::ScopedTimeZone zone_{"Europe/Berlin"};
};

// The month counts from 1 here, while tm_mon counts from 0.
system_clock::time_point utc(int y, int mon, int d, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return system_clock::from_time_t(timegm(&tm));
}

TEST_F(CheckTime, FormatsLocalTimeWithZoneAbbreviationAndUnpaddedDay) {
  EXPECT_EQ(FormatCheckTime(utc(2022, 8, 1, 12, 5, 9)), "Mon Aug 1 14:05:09 CEST 2022");
  // 23:00 UTC is already midnight of the next day in Berlin, so weekday and day must come from the
  // local time too.
  EXPECT_EQ(FormatCheckTime(utc(2023, 1, 15, 23, 0, 0)), "Mon Jan 16 00:00:00 CET 2023");
}

TEST_F(CheckTime, ReadsBackWhatItWrites) {
  // 00:30 UTC is 02:30 CEST and 01:30 UTC is 02:30 CET, so these two texts differ only in the
  // zone.
  for (auto t : {utc(2022, 8, 1, 12, 5, 9), utc(2023, 1, 15, 23, 0, 0), utc(2024, 2, 29, 6, 7, 8),
                 // 02:30 local happens twice on this night: the zone name tells which.
                 utc(2023, 10, 29, 0, 30, 0), utc(2023, 10, 29, 1, 30, 0)}) {
    auto text = FormatCheckTime(t);
    EXPECT_EQ(ParseCheckTime(text), t) << text;
  }
}

TEST_F(CheckTime, ReadsOtherZonesByName) {
  // The rows all name one instant. The last shows that a padded day is read, although
  // FormatCheckTime does not write one.
  struct Case {
    const char* text;
    system_clock::time_point want;
  } cases[] = {
      {"Mon Aug 1 12:05:09 UTC 2022", utc(2022, 8, 1, 12, 5, 9)},
      {"Mon Aug 1 12:05:09 GMT 2022", utc(2022, 8, 1, 12, 5, 9)},
      {"Mon Aug 1 15:05:09 +03 2022", utc(2022, 8, 1, 12, 5, 9)},
      {"Mon Aug 1 07:35:09 -0430 2022", utc(2022, 8, 1, 12, 5, 9)},
      {"Mon Aug 01 14:05:09 CEST 2022", utc(2022, 8, 1, 12, 5, 9)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCheckTime(c.text), c.want) << c.text;
}

TEST_F(CheckTime, RefusesWhatItCannotPlace) {
  for (const char* text : {
           "",
           "yesterday",
           "Mon Aug  1 14:05:09 CEST 2022",  // two blanks
           "Mon Aug 1 14:05:09 2022",        // no zone
           "Mon Aug 1 14:05 CEST 2022",
           "Mon Aug 1 24:05:09 CEST 2022",
           "Mon Feb 30 14:05:09 CET 2022",
           "Mon Aug 1 14:05:09 PDT 2022",   // neither local nor numeric
           "Mon Jan 1 14:05:09 CEST 2022",  // no summer time in January
           "Mo Aug 1 14:05:09 CEST 2022",
           "Mon August 1 14:05:09 CEST 2022",
           "Mon Aug 1 14:05:09 CEST 22",
           "2022-08-01T14:05:09+02:00",
       })
    EXPECT_EQ(ParseCheckTime(text), std::nullopt) << text;
}

}  // namespace
}  // namespace ferroxctl::updater

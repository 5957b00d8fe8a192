/*
 * Checks how sign-in responses are keyed, written as JSON, stored and judged on reading. The first
 * tests take the pure parts alone: the key of a sign-in, the time format and the JSON form of a
 * response. The later ones go through real files in a ScopedHome, where storeCache writes an entry
 * and readCache gives it back with a verdict for the time handed in. Expiry times are set relative
 * to one fixed instant, so no result depends on the real clock. The last test also counts decodes,
 * and its steps build on each other in order.
 */
#include "client-auth/token_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "support/files.hpp"
#include "testing/process.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using ferroxtest::modeOf;

using json = nlohmann::json;
using std::chrono::system_clock;
using testing::ScopedHome;

// 1'800'000'000 is 2027-01-15T08:00:00Z. The exp numbers below are read against it: 1'800'003'600
// is one hour ahead.
const auto kNow = system_clock::time_point(std::chrono::seconds(1'800'000'000));

TEST(CacheKey, IsTheCrc32OfTheCompactRecordAndStableAcrossRuns) {
  // Values computed independently (zlib.crc32 over the JSON text).
  EXPECT_EQ(CacheKey("https://sso.morna.example", "MORNA", "rud-apps-ferroxctl", {"openid"}),
            "2393187386");
  EXPECT_EQ(CacheKey("https://sso.morna.example", "MORNA", "svc-a", {"openid", "profile"}),
            "3305353624");
  // Each part gives another key, asked right after the same sign-in's.
  const std::string base = CacheKey("https://sso.morna.example", "MORNA", "svc-a", {"openid"});
  // Each row differs from the base sign-in in exactly one part: domain, realm, name, then scopes.
  struct Case {
    std::string domain, realm, name;
    std::vector<std::string> scopes;
  } others[] = {
      {"https://sso2.morna.example", "MORNA", "svc-a", {"openid"}},
      {"https://sso.morna.example", "OTHER", "svc-a", {"openid"}},
      {"https://sso.morna.example", "MORNA", "svc-b", {"openid"}},
      {"https://sso.morna.example", "MORNA", "svc-a", {"openid", "profile"}},
  };
  // Seeded with the base key, so an insert fails when a key equals the base or that of an earlier
  // row.
  std::set<std::string> keys = {base};
  for (const auto& c : others) {
    // Asking for the base again just before each variant would expose a remembered key that is
    // handed out without comparing every part.
    EXPECT_EQ(CacheKey("https://sso.morna.example", "MORNA", "svc-a", {"openid"}), base);
    EXPECT_TRUE(keys.insert(CacheKey(c.domain, c.realm, c.name, c.scopes)).second)
        << c.domain << " " << c.realm << " " << c.name;
  }
}

TEST(CacheTime, WritesRfc3339AndReadsItBack) {
  // A default time_point is written as year 1, not 1970, and must read back as the default.
  // Fractions lose their trailing zeros: 250 ms gives .25, while 1 ns needs all nine digits.
  struct Case {
    system_clock::time_point t;
    std::string text;
  } cases[] = {
      {{}, "0001-01-01T00:00:00Z"},
      {kNow, "2027-01-15T08:00:00Z"},
      {kNow + std::chrono::milliseconds(250), "2027-01-15T08:00:00.25Z"},
      {kNow + std::chrono::nanoseconds(1), "2027-01-15T08:00:00.000000001Z"},
      {system_clock::time_point(std::chrono::seconds(951782400)), "2000-02-29T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTime(c.t), c.text);
    EXPECT_EQ(parseTime(c.text), c.t) << c.text;
  }
  // The offset is taken off to reach UTC: 09:30 at +01:30 and 07:00 at -01:00 are both 08:00Z.
  EXPECT_EQ(parseTime("2027-01-15T09:30:00+01:30"), kNow);
  EXPECT_EQ(parseTime("2027-01-15T07:00:00.000-01:00"), kNow);
  // Refused are a missing time or zone, month 13, a dot without digits, text after the zone and a
  // day the month doesn't have.
  for (const char* bad :
       {"", "2027-01-15", "2027-01-15T08:00:00", "2027-13-15T08:00:00Z", "2027-01-15T08:00:00.Z",
        "2027-01-15T08:00:00Zjunk", "2024-02-31T00:00:00Z"})
    EXPECT_FALSE(parseTime(bad)) << bad;
}

TEST(CacheFile, RoundTripsAResponseWithItsKeys) {
  Response r;
  r.RefreshToken = "rt";
  r.RefreshExpirationTime = kNow + std::chrono::seconds(1800);
  r.AccessToken = "at";
  r.TokenExpirationTime = kNow + std::chrono::seconds(300);
  r.Claims = {{"exp", 1'800'000'300}, {"nonce", "n"}};
  r.Scopes = {"openid"};
  // Parsed separately from responseFromJson, so a key name changed in both directions at once
  // would still be noticed.
  json written = json::parse(responseToJson(r));
  EXPECT_EQ(written["expiration_time"], "2027-01-15T08:05:00Z");
  EXPECT_FALSE(written.contains("id_token")) << "empty tokens are left out";
  auto back = responseFromJson(responseToJson(r));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->RefreshExpirationTime, r.RefreshExpirationTime);
  EXPECT_EQ(back->Claims, r.Claims);
  EXPECT_EQ(back->Scopes, r.Scopes);
  EXPECT_EQ(back->AccessToken, "at");
}

TEST(TokenCache, StoresOwnerOnlyAndJudgesValidityWithTenSecondsMargin) {
  ScopedHome home;
  // The rows at 11 s and 5 s lie on either side of the margin. An access token that ends earlier
  // than exp decides the verdict, but one that ends later doesn't extend it. An exp that is
  // missing or a text gives no entry rather than an invalid one.
  struct Case {
    std::string name;
    json claims;
    std::optional<bool> valid;  // nullopt: no entry at all
    system_clock::time_point accessEnd{};
  } cases[] = {
      {"an hour ahead", {{"exp", 1'800'003'600}}, true},
      {"11 s ahead", {{"exp", 1'800'000'011}}, true},
      {"5 s ahead", {{"exp", 1'800'000'005}}, false},
      {"past", {{"exp", 1'700'000'000}}, false},
      {"no exp", {{"sub", "x"}}, std::nullopt},
      {"text exp", {{"exp", "1800003600"}}, std::nullopt},
      {"access token ends first", {{"exp", 1'800'003'600}}, false, kNow + std::chrono::seconds(5)},
      {"access token ends later", {{"exp", 1'800'003'600}}, true, kNow + std::chrono::hours(2)},
  };
  for (const auto& c : cases) {
    Response r;
    r.AccessToken = "token-" + c.name;
    r.Claims = c.claims;
    r.TokenExpirationTime = c.accessEnd;
    // All rows share one key, so a row that expects no entry also shows that the row before it
    // isn't served in its place.
    storeCache("4711", r);
    auto entry = readCache("4711", kNow);
    // Stops the test on a mismatch, so *c.valid below has a value whenever there is an entry.
    ASSERT_EQ(entry.has_value(), c.valid.has_value()) << c.name;
    if (entry) {
      EXPECT_EQ(entry->valid, *c.valid) << c.name;
      EXPECT_EQ(entry->response.AccessToken, r.AccessToken);
    }
  }
  EXPECT_EQ(modeOf(home.cacheFile("4711")), 0600u);
  EXPECT_EQ(modeOf(home.path() + "/.config/morna/cli-auth"), 0700u);
}

TEST(TokenCache, CorruptOrMissingFileIsNoEntryAndFailedWriteIsSilent) {
  ScopedHome home;
  EXPECT_FALSE(readCache("1", kNow));
  // Besides broken JSON, these are valid documents of the wrong shape: a list, claims that are a
  // number, and a time that can't be read beside a usable exp.
  for (const char* corrupt : {"", "{", "[]", R"({"claims": 5})",
                              R"({"expiration_time": "soon", "claims": {"exp": 1}})"}) {
    ferroxtest::spit(home.cacheFile("1"), corrupt);
    EXPECT_FALSE(readCache("1", kNow)) << corrupt;
  }
  // The cache directory's place is taken by a file: nothing can be written.
  ScopedHome blocked;
  ferroxtest::spit(blocked.path() + "/.config/morna/cli-auth", "not a directory");
  Response r;
  // Far ahead of kNow, so expiry can't be the reason why no entry is found.
  r.Claims = {{"exp", 1'900'000'000}};
  storeCache("2", r);  // must neither throw nor report
  EXPECT_FALSE(readCache("2", kNow));
}

// The file is read at every call, so another process's change shows at once;
// only content equal to the last read is taken from memory, and its validity
// is still judged on the time handed in.
TEST(TokenCache, ReadsTheFileEveryTimeAndDecodesEqualContentOnce) {
  ScopedHome home;
  auto entry = [](const std::string& token, long long exp) {
    Response r;
    r.AccessToken = token;
    r.Claims = {{"exp", exp}};
    return r;
  };
  const auto hourAhead = 1'800'003'600;
  // The counter may already hold decodes of earlier tests, so only the difference from here on is
  // compared.
  const std::size_t start = cacheFileDecodes();
  auto decodes = [&] { return cacheFileDecodes() - start; };
  storeCache("7", entry("first", hourAhead));
  for (int i = 0; i < 3; ++i) {
    auto read = readCache("7", kNow);
    ASSERT_TRUE(read && read->valid);
    EXPECT_EQ(read->response.AccessToken, "first");
  }
  EXPECT_EQ(decodes(), 1u) << "the same bytes decoded once";

  // 3595 s later, exp at 3600 s is 5 s away, which is inside the margin.
  auto later = readCache("7", kNow + std::chrono::seconds(3595));
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->valid) << "unchanged bytes, but within the margin of exp on this clock";
  EXPECT_TRUE(readCache("7", kNow)->valid);
  EXPECT_EQ(decodes(), 1u);

  // Replaced by another process: a new file in its place, seen at the next read.
  storeCache("7", entry("second", hourAhead));
  EXPECT_EQ(readCache("7", kNow)->response.AccessToken, "second");
  EXPECT_EQ(decodes(), 2u);

  std::filesystem::remove(home.cacheFile("7"));
  EXPECT_FALSE(readCache("7", kNow)) << "a removed file is no entry";
  ferroxtest::spit(home.cacheFile("7"), "{");
  EXPECT_FALSE(readCache("7", kNow));
  EXPECT_FALSE(readCache("7", kNow));
  EXPECT_EQ(decodes(), 3u) << "a corrupt content is not decoded twice either";
  storeCache("7", entry("second", hourAhead));
  EXPECT_EQ(readCache("7", kNow)->response.AccessToken, "second");
  EXPECT_EQ(decodes(), 4u);

  // Each file keeps its own: reading another one in between decodes nothing again.
  storeCache("8", entry("other", hourAhead));
  EXPECT_EQ(readCache("8", kNow)->response.AccessToken, "other");
  EXPECT_EQ(readCache("7", kNow)->response.AccessToken, "second");
  EXPECT_EQ(decodes(), 5u);

  // A removed file's tokens are not kept: the same bytes back are decoded again.
  std::filesystem::remove(home.cacheFile("7"));
  // This read notices that the file is gone. Without it, the bytes stored next would equal the
  // last ones read and need no decode.
  EXPECT_FALSE(readCache("7", kNow));
  storeCache("7", entry("second", hourAhead));
  EXPECT_EQ(readCache("7", kNow)->response.AccessToken, "second");
  EXPECT_EQ(decodes(), 6u);
}

}  // namespace
}  // namespace ferroxctl::clientauth

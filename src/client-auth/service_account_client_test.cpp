/*
 * Exercises the service account sign-in against a sign-in server run by the test, watching both
 * the returned token and the cache file it leaves. The fixture's tests leave address, realm and
 * scopes empty, so they also cover the defaults that go into the cache key. Time is driven by a
 * fake clock where expiry or logged durations matter. The last test stands apart from the fixture,
 * because it needs a server that breaks its answer off.
 */
#include "client-auth/service_account_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "client-auth/token_cache.hpp"
#include "support/call_log.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "testing/loopback_server.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using namespace testing;

class ServiceAccountTest : public ::testing::Test {
 protected:
  // Address and realm stay empty, so Authenticate fills in the defaults.
  ServiceAccountClient account(const ferroxsandbox::ServiceAccount& a) {
    ServiceAccountClient c(systemClock());
    c.Username = a.username;
    c.Password = a.password;
    return c;
  }
  // Recomputes the key from what the sign-in ends up with, not from what the caller passed: the
  // default realm, and {"openid"} for an empty scope list. A different realm or scope list would
  // name another file.
  std::string cacheFile(const std::string& username) const {
    return home.cacheFile(CacheKey(signin.service.address(), "MORNA", username, {"openid"}));
  }

  ScopedHome home;
  PrivateSignin signin;
};

TEST_F(ServiceAccountTest, SignsInUnattendedAndReusesTheCachedTokenWithoutTheServer) {
  auto seeded = signin.service.serviceAccount();
  auto r = account(seeded).Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken));
  EXPECT_EQ(r->Claims["preferred_username"], "service-account-" + seeded.username)
      << "claims of the access token";
  // The decoder takes only the three token texts, so no lifetime from the answer reaches the
  // Response; the cache then judges this entry by the claim "exp" alone.
  EXPECT_EQ(r->TokenExpirationTime, std::chrono::system_clock::time_point{}) << "left unset";
  ASSERT_TRUE(std::filesystem::exists(cacheFile(seeded.username)));

  // With the server gone, a second success can only come from the cache file.
  signin.service.stop();
  auto cached = account(seeded).Authenticate({});
  ASSERT_TRUE(cached) << cached.error().message;
  EXPECT_EQ(cached->AccessToken, r->AccessToken);
}

// With a call log each request to the sign-in server is one line, its path
// and status; neither the account's password nor the token it got.
TEST_F(ServiceAccountTest, EachRequestIsLoggedWithoutTheSecrets) {
  auto seeded = signin.service.serviceAccount();
  StringConsole console;
  // This clock moves only when told to, which is why both expected lines end in "0.0 ms".
  FakeClock clock(std::chrono::system_clock::now());
  CallLog log(console, clock);
  ServiceAccountClient c(clock);
  c.Username = seeded.username;
  c.Password = seeded.password;
  c.calls = &log;
  auto r = c.Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  // The order is fixed as well: the keys are fetched before the token is requested.
  EXPECT_EQ(console.errors(),
            "call sign-in keys /auth/realms/MORNA/protocol/openid-connect/certs: 200 in 0.0 ms\n"
            "call sign-in token /auth/realms/MORNA/protocol/openid-connect/token: 200 in 0.0 ms\n");
  EXPECT_EQ(console.errors().find(seeded.password), std::string::npos);
  EXPECT_EQ(console.errors().find(r->AccessToken), std::string::npos);
}

// The stale entry is written straight into the cache under the key the sign-in will compute, so
// Authenticate finds it first and has to turn it down.
TEST_F(ServiceAccountTest, AnExpiredEntryIsReplacedByANewToken) {
  auto seeded = signin.service.serviceAccount();
  Response stale;
  stale.AccessToken = "stale";
  stale.RefreshToken = "never-used";
  // The refresh token still has an hour to run, so the entry is replaced although a refresh would
  // look possible.
  stale.RefreshExpirationTime = std::chrono::system_clock::now() + std::chrono::hours(1);
  // Five seconds ahead is not yet past, but falls inside the cache's margin of 10 seconds: with
  // now at 1000, "exp" is 1005 and 1010 < 1005 is false, so the entry is not valid.
  stale.Claims = {{"exp", std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                                  .count() +
                              5}};
  storeCache(CacheKey(signin.service.address(), "MORNA", seeded.username, {"openid"}), stale);

  auto r = account(seeded).Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_NE(r->AccessToken, "stale");
  EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken));
  // The new token went into the same file, over the stale one.
  EXPECT_EQ(responseFromJson(*readFile(cacheFile(seeded.username)))->AccessToken, r->AccessToken);
}

// Calls in a row read the same cache file: its content is decoded once, yet
// when the clock reaches the token's end a new token is requested all the
// same, and a file another process put in its place is used at the next call.
TEST_F(ServiceAccountTest, UnchangedCacheIsDecodedOnceAndStillExpiresOnTheClock) {
  auto seeded = signin.service.serviceAccount();
  // Starts at the real time, since the "exp" of a token the server issues is compared with this
  // clock.
  FakeClock clock(std::chrono::system_clock::now());
  ServiceAccountClient c(clock);
  c.Username = seeded.username;
  c.Password = seeded.password;
  auto first = c.Authenticate({});
  ASSERT_TRUE(first) << first.error().message;
  const int requests = signin.service.requestCount();
  // The counter covers the whole process, so only its growth from here on says anything. The first
  // sign-in found no file to decode, and storing the result does not count as a decode.
  const std::size_t decodes = cacheFileDecodes();
  for (int i = 0; i < 3; ++i) {
    auto again = c.Authenticate({});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->AccessToken, first->AccessToken);
  }
  EXPECT_EQ(signin.service.requestCount(), requests) << "answered by the cache";
  // The first pass of the loop decodes the stored file; the other two find equal bytes and reuse
  // the entry.
  EXPECT_EQ(cacheFileDecodes(), decodes + 1) << "the unchanged file decoded once";

  const std::chrono::system_clock::time_point end{
      std::chrono::seconds(first->Claims["exp"].get<long long>())};
  // Moves the clock to five seconds before "exp", inside the 10 second margin. With "exp" at 5000
  // the clock shows 4995, and 5005 < 5000 fails.
  clock.advance(end - std::chrono::seconds(5) - clock.now());
  auto renewed = c.Authenticate({});
  ASSERT_TRUE(renewed) << renewed.error().message;
  // The read before the renewal saw the old bytes and judged the kept entry anew; the renewed
  // token was stored afterwards and has not been read yet.
  EXPECT_EQ(cacheFileDecodes(), decodes + 1) << "the bytes had not changed";
  EXPECT_GT(signin.service.requestCount(), requests) << "a new token was requested";
  EXPECT_TRUE(signin.service.verifyAccessToken(renewed->AccessToken));

  Response replaced = *renewed;
  replaced.AccessToken = "put-there-by-another-run";
  // Continuing the example, "exp" becomes 8600 while the clock stands at 4995, so the entry counts
  // as valid and no request is needed.
  replaced.Claims["exp"] = first->Claims["exp"].get<long long>() + 3600;  // ahead of the clock
  storeCache(CacheKey(signin.service.address(), "MORNA", seeded.username, {"openid"}), replaced);
  auto next = c.Authenticate({});
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->AccessToken, "put-there-by-another-run");
}

TEST_F(ServiceAccountTest, WrongPasswordReportsTheServersAnswer) {
  // The user name is known to the server and only the secret differs. The refusal is JSON without
  // an access token, so the whole body ends up in the message.
  auto r = account({signin.service.serviceAccount().username, "wrong"}).Authenticate({});
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().message,
      "unexpected response from keycloak: "
      R"({"error":"unauthorized_client","error_description":"Invalid client or Invalid client credentials"})");
  // The sign-in returns before it stores anything, so a refusal leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(cacheFile(signin.service.serviceAccount().username)));
}

// Both accounts share address, realm and scopes; the user name alone separates their keys. Each
// file is read back after both sign-ins, so one overwriting the other would show.
TEST_F(ServiceAccountTest, TwoAccountsKeepTwoCacheFiles) {
  ferroxsandbox::ServiceAccount second{"reporting-bot", "another-secret"};
  signin.service.addServiceAccount(second);
  auto a = account(signin.service.serviceAccount()).Authenticate({});
  auto b = account(second).Authenticate({});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->AccessToken, b->AccessToken);
  EXPECT_NE(cacheFile(signin.service.serviceAccount().username), cacheFile(second.username));
  EXPECT_EQ(responseFromJson(*readFile(cacheFile(second.username)))->AccessToken, b->AccessToken);
  EXPECT_EQ(
      responseFromJson(*readFile(cacheFile(signin.service.serviceAccount().username)))->AccessToken,
      a->AccessToken);
}

// A sign-in server on the local machine over plain HTTP (the insecure
// client's case) whose token answer breaks off halfway.
TEST(ServiceAccountTransport, AnAnswerThatBreaksOffIsAReadingError) {
  ScopedHome home;
  ferroxtest::LoopbackServer server(
      [](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" && req.path == "/auth/realms/MORNA/protocol/openid-connect/certs") {
          // An empty key set is enough: the key request has to succeed for the token request to
          // follow, but no token gets as far as verification.
          res.set_content(R"({"keys":[]})", "application/json");
        } else if (req.method == "POST" &&
                   req.path == "/auth/realms/MORNA/protocol/openid-connect/token") {
          // Announces 1000 bytes and sends 16, so the client has begun to receive the answer when
          // it ends early.
          res.set_content_provider(1000, "application/json",
                                   [](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write(R"({"access_token":)", 16);
                                     return false;  // the connection drops here
                                   });
        } else {
          res.status = 404;
        }
      },
      ferroxtest::LoopbackServer::Scheme::Http);

  ServiceAccountClient c(systemClock());
  c.Username = "bot";
  c.Password = "secret";
  c.KeycloakDomain = server.origin();
  // Needed for the plain HTTP address, which would otherwise be forced to HTTPS.
  c.Insecure = true;
  auto r = c.Authenticate({});
  ASSERT_FALSE(r);
  // Only the start is compared, as the rest of the message comes from the transport error wrapped
  // inside. A failure before the answer began would read "error requesting token" instead.
  EXPECT_EQ(r.error().message.rfind("error reading response for service account\n ", 0), 0u)
      << r.error().message;
  ASSERT_TRUE(r.error().cause) << "the cause stays attached";
}

}  // namespace
}  // namespace ferroxctl::clientauth

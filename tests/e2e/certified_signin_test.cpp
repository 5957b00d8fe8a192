// Sign-in against a certified OpenID provider (oidc-provider in the sandbox,
// sandbox/oidc), not only against our own simulated server: the browser
// flows through headless Chromium with the provider's login form, refresh,
// the service-account grant, and the tokens the organisation's services take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client-auth/client.hpp"
#include "client-auth/jwt.hpp"
#include "client-auth/oidc.hpp"
#include "client-auth/service_account_client.hpp"
#include "client-auth/token_cache.hpp"
#include "fake/signin_provider_trust.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"
#include "testing/service_accounts.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using ferroxtest::modeOf;

using json = nlohmann::json;
using namespace testing;

// Signs in against a running provider with the fixture's own home directory, so cached tokens stay
// apart from the user's. The settings are global: SetUp points them at the provider and TearDown
// puts the built-in ones back, so that later tests do not inherit them.
class CertifiedProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before the shared provider is asked for, as the browser flows could not run without
    // Chromium.
    if (!std::filesystem::exists(ferroxtest::kChromium))
      GTEST_SKIP() << ferroxtest::kChromium << " is not installed";
    useProvider(CertifiedProvider::shared());
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // The sandbox's settings, with the sign-in server at `p`.
  void useProvider(const CertifiedProvider& p) {
    // The copy is what browser() and cacheFile() read, so both follow when a test changes to a
    // provider of its own.
    provider = p;
    auto s = Settings::withOverrides(ferroxtest::requiredEnv("FERROXCTL_SANDBOX"));
    ASSERT_TRUE(s) << s.error().message;
    s->keycloakDomain = p.keycloakDomain;
    setSettings(*s);
  }

  // The built-in client (its registered ports) signing in through `opener`.
  Client client(int flow, Opener& opener, Clock& clock = systemClock()) {
    Client c = testClient(flow, opener, console, std::chrono::seconds(60), clock);
    // A provider sends its answer only to registered redirect addresses, so the test client has to
    // listen on the built-in client's ports.
    c.Ports = BuiltInClient({console, clock, opener}).Ports;
    return c;
  }
  OperatorBrowser browser() { return {provider.operatorName, provider.operatorPassword}; }
  std::string cacheFile(const std::string& name = "rud-apps-ferroxctl") const {
    // The key must be made of the same parts as the client's, or the path names a file no sign-in
    // wrote. It looks in the fixture's home; tests that open another ScopedHome build the path
    // from that one.
    return home.cacheFile(CacheKey(provider.keycloakDomain, "MORNA", name, {"openid"}));
  }
  // Rewrites the cached entry so that it counts as expired.
  void expireCacheEntry() {
    auto r = responseFromJson(*readFile(cacheFile()));
    ASSERT_TRUE(r);
    // One second after the start of 1970 is past on any clock used here. Only the cached claim
    // changes; the tokens stay as issued.
    r->Claims["exp"] = 1;
    ASSERT_TRUE(writeFileAtomically(cacheFile(), responseToJson(*r), 0600));
  }
  // Whether the sandbox's People service answers a call made with `token`.
  bool peopleTakes(const std::string& token) {
    // The verdict comes from a real group lookup, so false can also mean that the client could not
    // be made or the call failed for another reason.
    ferroxtest::signInWith(token);
    auto people = getPeopleClient(settings().peopleAddress);
    if (!people) return false;
    GroupManager manager(std::move(*people), ferroxtest::slotContexts());
    return manager.GetParentGroupNamesOfGroup("groups/morna-it").has_value();
  }

  ScopedHome home;
  StringConsole console;
  CertifiedProvider provider;
};

TEST_F(CertifiedProviderTest, BothBrowserFlowsSignInThroughTheLoginFormAndTheServicesTakeTheToken) {
  for (int flow : {0, 1}) {
    // The cache key does not include the flow, so in a shared home the second pass would find the
    // first one's entry and never open the login form.
    ScopedHome fresh;
    auto chromium = browser();
    Client c = client(flow, chromium);
    auto r = c.Authenticate({});
    ASSERT_TRUE(r) << "flow " << flow << ": " << r.error().message << "\n"
                   << ferroxtest::slurp(chromium.log());
    EXPECT_EQ(r->Claims["iss"], provider.issuer);
    EXPECT_EQ(r->Claims["aud"], "rud-apps-ferroxctl");
    // The provider's own at_hash matched ours (checked whenever present).
    EXPECT_TRUE(r->Claims.contains("at_hash")) << "flow " << flow;
    EXPECT_EQ(r->Claims["sub"], provider.operatorSub);
    // Flow 1, the code flow, brings a refresh token; flow 0 must come without one.
    EXPECT_EQ(r->RefreshToken.empty(), flow == 0) << "flow " << flow;
    // Some time has passed since the token was issued, so only an upper bound of five minutes can
    // be checked.
    EXPECT_LE(r->TokenExpirationTime - std::chrono::system_clock::now(), std::chrono::seconds(300));
    EXPECT_TRUE(peopleTakes(r->AccessToken)) << "flow " << flow;

    std::string file = fresh.cacheFile(
        CacheKey(provider.keycloakDomain, "MORNA", "rud-apps-ferroxctl", {"openid"}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(fresh.path() + "/.config/morna/cli-auth"), 0700u);
    auto cached = responseFromJson(ferroxtest::slurp(file));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->AccessToken, r->AccessToken);
    EXPECT_EQ(cached->IDToken, r->IDToken);

    // The next run takes the cached entry without a browser.
    NoBrowser none;
    // With no browser to log in through, success and the same access token can only come from the
    // cache.
    Client again = client(flow, none);
    auto second = again.Authenticate({});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->AccessToken, r->AccessToken);
  }
}

TEST_F(CertifiedProviderTest, AnExpiredCodeFlowEntryIsRefreshedWithoutTheBrowser) {
  auto chromium = browser();
  Client c = client(1, chromium);
  auto first = c.Authenticate({});
  ASSERT_TRUE(first) << first.error().message << "\n" << ferroxtest::slurp(chromium.log());

  expireCacheEntry();
  NoBrowser none;
  // The cached entry is expired and no browser is at hand, which leaves the refresh token as the
  // only way in.
  Client later = client(1, none);
  auto refreshed = later.Authenticate({});
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  EXPECT_NE(refreshed->AccessToken, first->AccessToken);
  // No new login took place, so the nonce is still the one of the first sign-in.
  EXPECT_EQ(refreshed->Claims["nonce"], first->Claims["nonce"]);
  EXPECT_TRUE(peopleTakes(refreshed->AccessToken));
  // The renewed tokens must replace the expired entry, or the next run would have to refresh
  // again.
  EXPECT_EQ(responseFromJson(*readFile(cacheFile()))->AccessToken, refreshed->AccessToken);
}

TEST_F(CertifiedProviderTest, ServiceAccountGrantGivesATokenTheServicesTake) {
  auto account =
      ferroxtest::seededServiceAccount(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"));
  ASSERT_TRUE(account) << account.error().message;
  ServiceAccountClient sa(systemClock());
  sa.Username = account->username;
  sa.Password = account->password;
  auto r = sa.Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->Claims["iss"], provider.issuer);
  // In this grant the account is itself the client, so its name appears as client_id.
  EXPECT_EQ(r->Claims["client_id"], account->username);
  EXPECT_TRUE(peopleTakes(r->AccessToken));
  EXPECT_EQ(modeOf(cacheFile(account->username)), 0600u);

  // The good sign-in is cached under the account's name, and the password is no part of the key.
  // Without a new home the wrong password could be answered from that entry and never reach the
  // provider.
  ScopedHome fresh;
  ServiceAccountClient wrong(systemClock());
  wrong.Username = account->username;
  wrong.Password = "not-the-password";
  auto refused = wrong.Authenticate({});
  ASSERT_FALSE(refused);
  // rfind from position 0 finds a match only at the start, so this tests a prefix; the rest is the
  // provider's own JSON.
  EXPECT_EQ(refused.error().message.rfind("unexpected response from keycloak: {", 0), 0u)
      << refused.error().message;
  EXPECT_NE(refused.error().message.find("invalid_client"), std::string::npos);
  // A refused sign-in must leave no cache entry behind for a later run to pick up.
  EXPECT_FALSE(std::filesystem::exists(
      fresh.cacheFile(CacheKey(provider.keycloakDomain, "MORNA", account->username, {"openid"}))));
}

TEST_F(CertifiedProviderTest, TokensForAnotherApplicationOrPastTheirTimeAreRefused) {
  // A genuine sign-in of another application of the realm, answered to us.
  auto other = browser();
  // The browser logs in for this application instead of ours. The token is properly signed by the
  // right issuer, so the audience is what has to give it away.
  other.clientId = "rud-apps-other";
  Client c = client(0, other);
  auto r = c.Authenticate({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid audience") << ferroxtest::slurp(other.log());

  // Genuine tokens, but the workstation's clock is an hour on.
  FakeClock later(std::chrono::system_clock::now() + std::chrono::hours(1));
  // Browser tokens last at most 300 seconds, as the sign-in test checks; on a clock 3600 seconds
  // ahead they ended at least 3300 seconds ago.
  for (int flow : {0, 1}) {
    ScopedHome fresh;
    auto chromium = browser();
    Client cl = client(flow, chromium, later);
    auto expired = cl.Authenticate({});
    ASSERT_FALSE(expired) << "flow " << flow;
    EXPECT_NE(expired.error().message.find("token is expired"), std::string::npos)
        << expired.error().message;
  }
  auto account =
      ferroxtest::seededServiceAccount(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"));
  ASSERT_TRUE(account);
  // The service-account path has to check the time as well, though no browser or login form is
  // involved.
  ServiceAccountClient sa(later);
  sa.Username = account->username;
  sa.Password = account->password;
  auto expired = sa.Authenticate({});
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().message, "token is expired");
}

TEST_F(CertifiedProviderTest, ARotatedKeyIsFetchedAgainAndARetiredOneRefused) {
  ferroxtest::TempDir dir;
  // Rotating keys on the shared provider would disturb the other tests, so this one starts its own
  // in a temporary directory.
  auto own = CertifiedProvider::start(dir.path());
  // A failing ASSERT returns at once, so a destructor does the stopping. Locals are destroyed in
  // reverse order, which stops the provider before its directory is removed.
  struct StopOnExit {
    const CertifiedProvider& provider;
    ~StopOnExit() { provider.stop(); }
  } stopOnExit{own};
  useProvider(own);
  // The services' refetch pause runs on a clock of the test's own.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // The lambda captures now by reference: adding to the variable later moves this clock on, and
  // nothing else does.
  ferroxsandbox::ProviderTrust services(dir / "provider.json", sandboxContext().caCertFile,
                                        [&now] { return now; });

  auto chromium = browser();
  Client c = client(1, chromium);
  auto first = c.Authenticate({});
  ASSERT_TRUE(first) << first.error().message << "\n" << ferroxtest::slurp(chromium.log());
  // After this check services holds the first key, the state that the rotation below is measured
  // against.
  EXPECT_TRUE(services.verifyAccessToken(first->AccessToken));

  // The provider signs with a new key: the refresh fetches the key set again.
  ASSERT_TRUE(own.rotateKeys());
  expireCacheEntry();
  NoBrowser none;
  Client later = client(1, none);
  auto refreshed = later.Authenticate({});
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  // A token's header is the part before its first dot, JSON in base64url; its kid names the
  // signing key.
  auto kid = [](const std::string& token) {
    return json::parse(*base64UrlDecode(token.substr(0, token.find('.'))))["kid"];
  };
  // Different kids prove that the refreshed token was signed with the new key, which the checks
  // below depend on.
  EXPECT_NE(kid(refreshed->IDToken), kid(first->IDToken));
  EXPECT_FALSE(services.verifyAccessToken(refreshed->AccessToken))
      << "within the refetch pause the new key is not fetched yet";
  // The test's clock has stood still until now, so the check above fell within the pause; 1100 ms
  // later the pause is over and the unknown kid leads to a new fetch.
  now += std::chrono::milliseconds(1100);
  EXPECT_TRUE(services.verifyAccessToken(refreshed->AccessToken)) << "new key fetched";

  // Once the first key is retired, what it signed is refused everywhere.
  ASSERT_TRUE(own.rotateKeys());
  // Asking the provider directly gives the key set it publishes now, not one that a client or
  // service has kept.
  auto keySet = json::parse(sendHttp({"GET", own.issuer + "/protocol/openid-connect/certs"})->body);
  auto verified = VerifyToken(first->IDToken, keySet, std::chrono::system_clock::now());
  ASSERT_FALSE(verified);
  // The message matters: the refusal must come from the missing key, not from the token's age.
  EXPECT_EQ(verified.error().message, "no key for kid");
  // A service started now refuses it; a running one once its key set is renewed.
  ferroxsandbox::ProviderTrust restarted(dir / "provider.json", sandboxContext().caCertFile);
  EXPECT_FALSE(restarted.verifyAccessToken(first->AccessToken));
  // The refreshed token was signed with the second key, which services has held since its fetch
  // after the pause.
  EXPECT_TRUE(services.verifyAccessToken(refreshed->AccessToken));
}

}  // namespace
}  // namespace ferroxctl::clientauth

/*
 * Runs sign-ins against a sign-in service the tests control, with a scripted browser standing in
 * for the operator's. Authenticate hands the sign-in address to the browser's act function, which
 * posts an answer to the local callback server; the client then checks that answer and writes the
 * token cache. The tests look at the address opened, the text printed, the cache file and the
 * error messages. Since a cached entry can answer a later call, tests that sign in successfully
 * more than once take a fresh home, change the entry or expect the cache to reply.
 */
#include "client-auth/client.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client-auth/oidc.hpp"
#include "client-auth/token_cache.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "testing/service_accounts.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using namespace testing;

// Googletest builds a new fixture for each test, so the pages and output recorded by one test
// never count in another.
class ClientTest : public ::testing::Test {
 protected:
  // Clients made here share the fixture's browser and console, so pages opened by several clients
  // in one test add up.
  Client client(int flow = 0) { return testClient(flow, browser, console); }
  // The key must match the one the client computes. Its scope list is {"openid"} because the tests
  // pass no scopes and the sign-in then asks for that one.
  std::string cacheFile() const {
    return home.cacheFile(
        CacheKey(signin.service.address(), "MORNA", "rud-apps-ferroxctl", {"openid"}));
  }
  // Rewrites the cached entry's "exp" claim to lie `secondsAhead` from now.
  void moveExpiry(long long secondsAhead, bool dropRefreshToken = false) {
    // An entry must already exist, since the file's contents are used unchecked. Only the claim is
    // altered here; r->TokenExpirationTime is left as it was read. A failed ASSERT leaves this
    // helper but not the test that called it.
    auto r = responseFromJson(*readFile(cacheFile()));
    ASSERT_TRUE(r);
    r->Claims["exp"] = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() +
                       secondsAhead;
    if (dropRefreshToken) r->RefreshToken.clear();
    ASSERT_TRUE(writeFileAtomically(cacheFile(), responseToJson(*r)));
  }

  ScopedHome home;
  PrivateSignin signin;
  ScriptedBrowser browser;
  StringConsole console;
};

TEST_F(ClientTest, ImplicitFlowSignsInThroughTheBrowserAndTheCacheThenSparesTheNetwork) {
  Client c = client();
  auto r = c.Authenticate({});
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // success.
  ASSERT_TRUE(r) << r.error().message;

  ASSERT_EQ(browser.opened.size(), 1u);
  const std::string& url = browser.opened[0];
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the address begins with this text.
  EXPECT_EQ(
      url.rfind(signin.service.address() + "/auth/realms/MORNA/protocol/openid-connect/auth?", 0),
      0u);
  EXPECT_EQ(queryParam(url, "response_type"), "token+id_token");
  EXPECT_EQ(queryParam(url, "client_id"), "rud-apps-ferroxctl");
  EXPECT_EQ(queryParam(url, "scope"), "openid");
  EXPECT_EQ(queryParam(url, "redirect_uri"),
            "http://localhost:" + std::to_string(c.Ports[0]) + "/callback");
  auto nonce = queryParam(url, "nonce").value_or("");
  // 32 bytes in padded base64 take 44 characters: ten groups of three bytes give 40, and the two
  // bytes left give three more and one '='.
  EXPECT_EQ(nonce.size(), 44u);
  EXPECT_EQ(nonce.back(), '=');
  EXPECT_EQ(console.output(), url + "\nGo to your browser for authentication.\n");

  EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken));
  // The nonce sent in the address must come back inside the ID token, which ties the token to this
  // sign-in.
  EXPECT_EQ(r->Claims["nonce"], nonce);
  EXPECT_EQ(r->Claims["preferred_username"], "sandbox.operator");
  EXPECT_EQ(r->Scopes, std::vector<std::string>{"openid"});
  EXPECT_TRUE(r->RefreshToken.empty());
  auto left = r->TokenExpirationTime - std::chrono::system_clock::now();
  // The lifetime is at most 300 seconds; the lower bound leaves ten seconds for the sign-in itself
  // to run.
  EXPECT_GT(left, std::chrono::seconds(290));
  EXPECT_LE(left, std::chrono::seconds(300));
  struct stat st {};
  ASSERT_EQ(stat(cacheFile().c_str(), &st), 0);
  // The file holds tokens, so only its owner may read or write it. The mask drops the file type
  // bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // With the server gone, only the cache can answer.
  signin.service.stop();
  NoBrowser none;
  // A new client has no result in memory, so the equal access token below must have come from the
  // cache file.
  Client again = testClient(0, none, console);
  auto cached = again.Authenticate({});
  ASSERT_TRUE(cached) << cached.error().message;
  EXPECT_EQ(cached->AccessToken, r->AccessToken);
}

// Takes one cache entry through its life in the code flow: created by a sign-in, renewed with its
// refresh token, and replaced by a second sign-in once that token is gone.
TEST_F(ClientTest, CodeFlowExchangesTheCodeAndAnExpiredEntryIsRefreshedWithoutTheBrowser) {
  Client c = client(1);
  auto r = c.Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  const std::string& url = browser.opened.at(0);
  std::string redirect = "http://localhost:" + std::to_string(c.Ports[0]) + "/callback";
  EXPECT_EQ(queryParam(url, "response_type"), "code");
  EXPECT_EQ(queryParam(url, "code_challenge_method"), "S256");
  // The S256 challenge is a SHA-256 hash, 32 bytes, in base64url without padding: 43 characters,
  // one fewer than the padded nonce of the implicit flow.
  EXPECT_EQ(queryParam(url, "code_challenge").value_or("").size(), 43u);
  // Unlike the implicit flow, this one prints the redirect address before the sign-in address.
  // Only the beginning of the output is compared.
  EXPECT_EQ(console.output().rfind(redirect + "\n" + url + "\n", 0), 0u) << console.output();
  EXPECT_FALSE(r->RefreshToken.empty());
  EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken));

  // 5 seconds left is within the margin: the entry counts as expired.
  moveExpiry(5);
  NoBrowser none;
  Client later = testClient(1, none, console);
  auto refreshed = later.Authenticate({});
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  // A different access token shows that the old entry was not simply returned, while the nonce is
  // still that of the original sign-in. The file must hold the new token too, or the next call
  // would start from the old one.
  EXPECT_NE(refreshed->AccessToken, r->AccessToken);
  EXPECT_EQ(refreshed->Claims["nonce"], r->Claims["nonce"]);
  EXPECT_EQ(responseFromJson(*readFile(cacheFile()))->AccessToken, refreshed->AccessToken);

  // Without a refresh token the browser is asked again.
  moveExpiry(5, true);
  Client third = client(1);
  ASSERT_TRUE(third.Authenticate({}));
  // One page for the first sign-in and one for the third client; the refresh in between had its
  // own browser object.
  EXPECT_EQ(browser.opened.size(), 2u);
}

// Calls Refresh directly, without a cache or browser. The first two rows fail before the server is
// asked, the last two carry the server's own message.
TEST_F(ClientTest, RefreshNeedsALiveRefreshTokenTheServerKnows) {
  auto now = std::chrono::system_clock::now();
  struct Case {
    std::string token;
    std::chrono::system_clock::duration left;
    std::string error;
  } cases[] = {
      {"", std::chrono::hours(1), "no refresh token found"},
      {"some-token", std::chrono::seconds(5), "refresh token expired"},
      {"unknown-token", std::chrono::hours(1),
       "keycloak returned with an error: Token is not active"},
      // A server that did not tell the refresh token's lifetime is asked.
      {"unknown-token", std::chrono::system_clock::duration::zero(),
       "keycloak returned with an error: Token is not active"},
  };
  for (const auto& c : cases) {
    Response r;
    r.RefreshToken = c.token;
    // A zero in the table means that the lifetime is unknown and becomes the default time point.
    // Using now + 0 instead would describe a token that has just run out, and the row would end in
    // "refresh token expired".
    r.RefreshExpirationTime =
        c.left == c.left.zero() ? std::chrono::system_clock::time_point{} : now + c.left;
    r.Claims = {{"nonce", "n"}};
    r.Scopes = {"openid"};
    auto refreshed = r.Refresh(signin.service.address(), "MORNA", "rud-apps-ferroxctl",
                               "rud-apps-ferroxctl", systemClock());
    ASSERT_FALSE(refreshed) << c.token;
    EXPECT_EQ(refreshed.error().message, c.error);
  }
}

// The holder keeps its port bound for the whole test, so the client has to move on to the next
// entry of the list.
TEST_F(ClientTest, TakesTheFirstFreePortOfTheList) {
  PortHolder taken;
  Client c = client();
  int second = freePort();
  c.Ports = {taken.port(), second};
  ASSERT_TRUE(c.Authenticate({}));
  EXPECT_EQ(queryParam(browser.opened.at(0), "redirect_uri"),
            "http://localhost:" + std::to_string(second) + "/callback");

  // The sign-in above left a cache entry, which would answer the next call before a port is tried.
  // A new home makes the client go through the list again.
  ScopedHome fresh;
  PortHolder alsoTaken;
  c.Ports = {taken.port(), alsoTaken.port()};
  auto r = c.Authenticate({});
  ASSERT_FALSE(r);
  // When no port can be bound, the error is that of the last one tried.
  EXPECT_EQ(r.error().message, "listen tcp localhost:" + std::to_string(alsoTaken.port()) +
                                   ": bind: Address already in use");
  c.Ports = {};
  EXPECT_EQ(c.Authenticate({}).error().message, "no port provided");
}

TEST_F(ClientTest, AddressIsForcedToHttps) {
  std::string hostPort = signin.service.address().substr(std::string("https://").size());
  for (const std::string& given : {"http://" + hostPort, hostPort}) {
    // Both spellings lead to the same server, so a fresh home keeps the second from being answered
    // by the entry of the first.
    ScopedHome fresh;
    Client c = client();
    c.KeycloakDomain = given;
    auto r = c.Authenticate({});
    ASSERT_TRUE(r) << given << ": " << r.error().message;
    EXPECT_EQ(c.KeycloakDomain, signin.service.address()) << "stored back";
  }
  struct Case {
    std::string given, realm, domain, realmAfter;
  } cases[] = {
      {"", "", signin.service.address(), "MORNA"},
      {"https://sso.example", "OTHER", "https://sso.example", "OTHER"},
      {"http://sso.example", "", "https://sso.example", "MORNA"},
      {"sso.example:8443", "", "https://sso.example:8443", "MORNA"},
  };
  // Each row is copied because prepareSignIn rewrites the address and realm passed to it.
  for (auto c : cases) {
    auto p = prepareSignIn(c.given, c.realm, "n", {}, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(c.given, c.domain);
    EXPECT_EQ(c.realm, c.realmAfter);
    EXPECT_EQ(p->endpoints.token,
              c.domain + "/auth/realms/" + c.realmAfter + "/protocol/openid-connect/token");
    EXPECT_EQ(p->scopes, std::vector<std::string>{"openid"});
  }
  std::string withPercent = "https://sso%2eexample", realm;
  EXPECT_EQ(prepareSignIn(withPercent, realm, "n", {}, false).error().message,
            "invalid keycloakDomain cannot contain any % signs");
  // Here the insecure option is on, and plain HTTP is still refused for other hosts. In the second
  // address "localhost:80" is only user information before the '@' and the host is sso.example, so
  // comparing the beginning of the text would not be enough. The third has no host.
  for (std::string refused : {"http://sso.example", "http://localhost:80@sso.example", "http://"}) {
    std::string realm2;
    auto p = prepareSignIn(refused, realm2, "n", {}, true);
    ASSERT_FALSE(p) << refused;
    EXPECT_EQ(p.error().message, "insecure (http) can only be used on localhost");
  }
  // With the insecure option on, a loopback address keeps its http scheme; without the option it
  // would be forced to https.
  std::string local = "http://127.0.0.1:8080", realm3;
  auto p = prepareSignIn(local, realm3, "n", {}, true);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->plainHttp);
  EXPECT_EQ(local, "http://127.0.0.1:8080");
}

TEST_F(ClientTest, FailedSignInsEndWithTheirMessageAndStopTheCallbackServer) {
  auto& service = signin.service;
  // Each act plays the browser: it receives the sign-in address and either answers the callback
  // server, does nothing or fails. The error is the complete message expected from Authenticate.
  struct Case {
    std::string name;
    int flow;
    std::function<Result<void>(const std::string&)> act;
    std::string error;
  } cases[] = {
      {"browser closed", 0, [](const std::string&) -> Result<void> { return {}; },
       "timeout while authorizing"},
      {"opener missing", 0,
       [](const std::string&) -> Result<void> { return fail("exec: no browser"); },
       "failed to open authentication URL:\nexec: no browser"},
      {"error in the fragment", 0,
       [](const std::string& url) -> Result<void> {
         // The state is echoed because an answer without it is turned away, and the sign-in would
         // then end in the timeout instead of this error.
         postToCallback(*queryParam(url, "redirect_uri") + "#error=access_denied",
                        json{{"error", "access_denied"},
                             {"error_description", "User cancelled"},
                             {"state", *queryParam(url, "state")}}
                            .dump());
         return {};
       },
       "keycloak error: User cancelled"},
      {"undecodable post", 0,
       [](const std::string& url) -> Result<void> {
         postToCallback(*queryParam(url, "redirect_uri"), "not json");
         return {};
       },
       "error decoding keycloak response: invalid JSON"},
      {"other nonce", 0,
       [](const std::string& url) {
         // Only the nonce is swapped and the state stays right, so the answer gets past the
         // callback server and fails at the check of the ID token.
         std::string n = *queryParam(url, "nonce");
         std::string other = url;
         other.replace(other.find(n), n.size(), "someone-elses-nonce");
         return ScriptedBrowser::follow(other);
       },
       "invalid nonce"},
      {"key rotated after the key set was fetched", 0,
       [&service](const std::string& url) {
         // The service now signs with a key that the set fetched earlier does not contain, so the
         // token's key id finds no match.
         service.rotateSigningKey();
         return ScriptedBrowser::follow(url);
       },
       "no key for kid"},
      {"code flow without a code", 1,
       [](const std::string& url) -> Result<void> {
         // The state is right, so the callback is accepted; the message then comes from the
         // server, which rejects the exchange.
         postToCallback(*queryParam(url, "redirect_uri") + "?state=" + *queryParam(url, "state"),
                        "{}");
         return {};
       },
       "keycloak returned with an error: Code not valid"},
  };
  for (auto& c : cases) {
    Client cl = client(c.flow);
    // The row that never answers waits this long, instead of the default 180 seconds.
    cl.authorizationTimeout = std::chrono::milliseconds(300);
    browser.act = c.act;
    auto r = cl.Authenticate({});
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
    // The port must be free again after a failure as well, or a later sign-in could not bind it.
    EXPECT_FALSE(listening(cl.Ports[0])) << c.name << ": the callback server still listens";
  }
}

TEST_F(ClientTest, DisabledDialogPrintsNothingInTheImplicitFlow) {
  Client c = client();
  c.DisableDialog = true;
  ASSERT_TRUE(c.Authenticate({}));
  EXPECT_EQ(console.output(), "");
}

TEST_F(ClientTest, AnAccessTokenTheIdTokenDoesNotVouchForIsRefused) {
  // Genuinely signed by the same server, but issued to someone else.
  auto foreign = ferroxtest::requestAccessToken(signin.service.address(), "MORNA",
                                                signin.service.serviceAccount());
  ASSERT_TRUE(foreign) << foreign.error().message;
  // The edit runs on the answer's fields before they are posted. The ID token is left alone, so
  // its at_hash, a hash of the access token it was issued with, no longer matches.
  browser.act = [&](const std::string& url) {
    return ScriptedBrowser::follow(url, [&](json& pairs) {
      pairs["access_token"] = *foreign;
      pairs["expires_in"] = "99999999";
    });
  };
  Client c = client();
  auto r = c.Authenticate({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid at_hash");
  EXPECT_FALSE(std::filesystem::exists(cacheFile())) << "nothing is cached";
}

TEST_F(ClientTest, TheCachedEntryEndsWithTheTokensWhateverExpiresInSays) {
  browser.act = [](const std::string& url) {
    // Taken at its word, this value would keep the entry for more than three years.
    return ScriptedBrowser::follow(url, [](json& pairs) { pairs["expires_in"] = "99999999"; });
  };
  Client c = client();
  auto r = c.Authenticate({});
  ASSERT_TRUE(r) << r.error().message;
  // The claim counts seconds since the epoch. It is covered by the ID token's signature, which
  // expires_in is not, so it sets the upper limit.
  auto end = std::chrono::system_clock::time_point(
      std::chrono::seconds(r->Claims["exp"].get<long long>()));
  EXPECT_LE(r->TokenExpirationTime, end);
  EXPECT_LE(r->TokenExpirationTime - std::chrono::system_clock::now(), std::chrono::seconds(300));
  auto cached = responseFromJson(*readFile(cacheFile()));
  ASSERT_TRUE(cached);
  // Exact equality also requires that writing and reading the entry lose nothing of the time's
  // precision.
  EXPECT_EQ(cached->TokenExpirationTime, r->TokenExpirationTime);
}

TEST_F(ClientTest, OnlyTheAnswerCarryingTheSentStateIsTaken) {
  for (int flow : {0, 1}) {
    // The implicit flow's entry must not answer the code flow's round.
    ScopedHome fresh;
    std::vector<int> refused;
    // The function refers to this round's variables, so it is set anew in each round.
    browser.act = [&](const std::string& url) {
      std::string callback = *queryParam(url, "redirect_uri");
      // Answers of another sign-in (or of a page that guessed) are refused...
      if (flow == 0) {
        // The implicit flow carries the state in the posted JSON, the code flow in the query. Each
        // is tried once without a state and once with a wrong one.
        refused.push_back(postToCallback(callback, R"({"error_description":"denied"})"));
        refused.push_back(
            postToCallback(callback, R"({"error_description":"denied","state":"guessed"})"));
      } else {
        refused.push_back(postToCallback(callback + "?code=stolen", "{}"));
        refused.push_back(postToCallback(callback + "?code=stolen&state=guessed", "{}"));
      }
      // ...and the real one still gets through.
      return ScriptedBrowser::follow(url);
    };
    Client c = client(flow);
    auto r = c.Authenticate({});
    ASSERT_TRUE(r) << "flow " << flow << ": " << r.error().message;
    EXPECT_EQ(refused, (std::vector<int>{400, 400})) << "flow " << flow;
    EXPECT_EQ(queryParam(browser.opened.back(), "state").value_or("").size(), 43u);
  }
}

// A sign-in server whose ID tokens say something else than a real one's.
TEST(MisbehavingSigninServer, IdTokensOfAnotherIssuerAudienceOrPartyAreRefused) {
  // The claims replace those of a normal ID token, with null for a claim that should be missing.
  // The expected errors differ only in the last row: the code flow accepts a missing at_hash, but
  // neither flow accepts a wrong one.
  struct Case {
    std::string name;
    json claims;
    std::string implicitError;  // empty: accepted
    std::string codeError;
  } cases[] = {
      {"other issuer",
       {{"iss", "https://elsewhere.example/auth/realms/MORNA"}},
       "invalid issuer",
       "invalid issuer"},
      {"other audience", {{"aud", "someone-else"}}, "invalid audience", "invalid audience"},
      {"no audience", {{"aud", nullptr}}, "invalid audience", "invalid audience"},
      {"other authorized party",
       {{"azp", "someone-else"}},
       "invalid authorized party",
       "invalid authorized party"},
      {"several audiences without authorized party",
       {{"aud", {"rud-apps-ferroxctl", "someone-else"}}, {"azp", nullptr}},
       "invalid authorized party",
       "invalid authorized party"},
      {"several audiences, the client authorized",
       {{"aud", {"rud-apps-ferroxctl", "other"}}},
       "",
       ""},
      {"wrong access token hash",
       {{"at_hash", "AAAAAAAAAAAAAAAAAAAAAA"}},
       "invalid at_hash",
       "invalid at_hash"},
      // Only the implicit flow's access token passes through the browser.
      {"no access token hash", {{"at_hash", nullptr}}, "invalid at_hash", ""},
  };
  for (const auto& c : cases) {
    ferroxsandbox::SigninService::Options options;
    options.idTokenClaims = c.claims;
    PrivateSignin signin(options);
    for (int flow : {0, 1}) {
      // Each flow gets its own home, since in an accepted row the first result would otherwise be
      // cached for the second.
      ScopedHome home;
      ScriptedBrowser browser;
      StringConsole console;
      Client cl = testClient(flow, browser, console);
      auto r = cl.Authenticate({});
      const std::string& error = flow == 0 ? c.implicitError : c.codeError;
      if (error.empty()) {
        EXPECT_TRUE(r) << c.name << ", flow " << flow << ": " << r.error().message;
      } else {
        ASSERT_FALSE(r) << c.name << ", flow " << flow;
        EXPECT_EQ(r.error().message, error) << c.name << ", flow " << flow;
      }
    }
  }
}

}  // namespace
}  // namespace ferroxctl::clientauth

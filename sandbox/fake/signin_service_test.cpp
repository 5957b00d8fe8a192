#include "fake/signin_service.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "client-auth/http.hpp"
#include "client-auth/jwt.hpp"
#include "fake/signin_keys.hpp"
#include "support/settings.hpp"
#include "testing/process.hpp"
#include "testing/service_accounts.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxsandbox {
namespace {

using json = nlohmann::json;
namespace clientauth = ferroxctl::clientauth;

class SigninServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = contextForState(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"));
    auto s = ferroxctl::Settings::builtIn();
    s.extraRootCAFile = ctx.caCertFile;
    // The settings belong to the whole process, so TearDown has to put the built-in ones back or
    // later tests would inherit this root CA.
    ferroxctl::setSettings(s);
    auto started = service.start(ctx);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["keycloakDomain"], service.address());
  }
  void TearDown() override { ferroxctl::setSettings(ferroxctl::Settings::builtIn()); }

  std::string endpoint(const std::string& what) const {
    return service.address() + "/auth/realms/MORNA/protocol/openid-connect/" + what;
  }
  // The HTTP status is not checked, so refusals such as invalid_grant come back as JSON for the
  // caller to inspect. A body that does not parse gives a discarded value instead of an exception.
  json post(const std::vector<std::pair<std::string, std::string>>& form) const {
    auto reply =
        clientauth::sendHttp({"POST", endpoint("token"), "application/x-www-form-urlencoded",
                              clientauth::formEncode(form)});
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? json::parse(reply->body, nullptr, false) : json();
  }
  // Where the sign-in page sends the browser (or its error text when it does not).
  std::string signInPage(const std::string& query) const {
    // The redirect is read from the 302 answer and not followed, so nothing has to listen at the
    // callback address.
    auto reply = clientauth::sendHttp({"GET", endpoint("auth?" + query)});
    EXPECT_TRUE(reply) << reply.error().message;
    if (!reply) return "";
    return reply->status == 302 ? reply->headers["location"] : reply->body;
  }

  // The context points at the sandbox's own state directory, so this instance must not write its
  // account file there.
  SigninService service{SigninService::Options{.writeStateFiles = false}};
};

TEST_F(SigninServiceTest, ServiceAccountTokenIsAcceptedAndWrongPasswordIsRefused) {
  auto token = ferroxtest::requestAccessToken(service.address(), "MORNA", service.serviceAccount());
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_TRUE(service.verifyAccessToken(*token));

  auto refused = ferroxtest::requestAccessToken(service.address(), "MORNA",
                                                {service.serviceAccount().username, "wrong"});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("Invalid client or Invalid client credentials"),
            std::string::npos);
}

TEST_F(SigninServiceTest, VerifyAccessTokenRefusesForgedExpiredAndForeignTokens) {
  auto token = ferroxtest::requestAccessToken(service.address(), "MORNA", service.serviceAccount());
  ASSERT_TRUE(token);
  std::string tampered = *token;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  auto foreign = SigningKey::generateRsa("foreign");
  json claims = {
      {"typ", "Bearer"}, {"exp", 4102444800}, {"iss", service.address() + "/auth/realms/MORNA"}};

  for (const std::string& bad :
       {tampered, foreign.sign(claims), std::string("not.a.token"), std::string()})
    EXPECT_FALSE(service.verifyAccessToken(bad)) << bad;

  SigninService shortLived{SigninService::Options{.accessTokenLifetime = std::chrono::seconds(0),
                                                  .writeStateFiles = false}};
  ASSERT_TRUE(
      shortLived.start(contextForState(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"))));
  auto expired =
      ferroxtest::requestAccessToken(shortLived.address(), "MORNA", shortLived.serviceAccount());
  ASSERT_TRUE(expired);
  EXPECT_FALSE(shortLived.verifyAccessToken(*expired));
  EXPECT_FALSE(service.verifyAccessToken(*expired)) << "another server's token";
}

TEST_F(SigninServiceTest, RotatedKeysStayPublishedSoEarlierTokensStillVerify) {
  auto before =
      ferroxtest::requestAccessToken(service.address(), "MORNA", service.serviceAccount());
  service.rotateSigningKey();
  auto after = ferroxtest::requestAccessToken(service.address(), "MORNA", service.serviceAccount());
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(service.verifyAccessToken(*before));
  EXPECT_TRUE(service.verifyAccessToken(*after));
  auto keys = clientauth::sendHttp({"GET", endpoint("certs")});
  ASSERT_TRUE(keys);
  EXPECT_EQ(json::parse(keys->body)["keys"].size(), 2u);
}

// Walks the code flow twice with one verifier: the first code is spent on a wrong proof, the
// second is exchanged properly and its tokens are then verified and refreshed.
TEST_F(SigninServiceTest, CodeFlowChecksTheProofKeyAndTakesEachCodeOnce) {
  std::string verifier = randomToken(32);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  // S256 sends the unpadded base64url form of the verifier's SHA-256, so 32 bytes become 43
  // characters. The length is passed explicitly because a digest can contain zero bytes.
  std::string challenge =
      clientauth::base64UrlEncode(std::string(reinterpret_cast<char*>(digest), 32), false);
  std::string redirectUri = "http://localhost:4711/callback";
  auto location = signInPage(
      "response_type=code&code_challenge_method=S256&code_challenge=" + challenge +
      "&client_id=rud-apps-ferroxctl&scope=openid&redirect_uri=" + redirectUri + "&nonce=n1");
  ASSERT_EQ(location.rfind(redirectUri + "?code=", 0), 0u) << location;
  // Skips the five characters of "code=" and then cuts at the next '&': "...?code=abc&x=1" gives
  // "abc". Without an '&', find returns npos and substr keeps the rest.
  std::string code = location.substr(location.find("code=") + 5);
  code = code.substr(0, code.find('&'));
  // The lambda holds code by reference, so after the second sign-in below it sends the new code
  // without being rebuilt.
  auto exchange = [&](const std::string& v) {
    return post({{"grant_type", "authorization_code"},
                 {"code_verifier", v},
                 {"code", code},
                 {"client_id", "rud-apps-ferroxctl"},
                 {"redirect_uri", redirectUri}});
  };

  EXPECT_EQ(exchange(verifier + "x").value("error_description", ""),
            "PKCE verification failed: Code mismatch");
  // The failed attempt used the code up, as Keycloak does.
  EXPECT_EQ(exchange(verifier).value("error", ""), "invalid_grant");

  // The first code is spent, so a new sign-in is needed. The challenge can be used again because
  // it depends on the verifier alone.
  location = signInPage(
      "response_type=code&code_challenge_method=S256&code_challenge=" + challenge +
      "&client_id=rud-apps-ferroxctl&scope=openid&redirect_uri=" + redirectUri + "&nonce=n1");
  code = location.substr(location.find("code=") + 5);
  code = code.substr(0, code.find('&'));
  json tokens = exchange(verifier);
  ASSERT_TRUE(tokens.contains("id_token")) << tokens.dump();
  EXPECT_TRUE(service.verifyAccessToken(tokens["access_token"].get<std::string>()));
  auto keys = json::parse(clientauth::sendHttp({"GET", endpoint("certs")})->body);
  auto idClaims = clientauth::VerifyToken(tokens["id_token"].get<std::string>(), keys,
                                          std::chrono::system_clock::now());
  ASSERT_TRUE(idClaims);
  EXPECT_EQ((*idClaims)["nonce"], "n1");

  // The refreshed ID token must still carry the nonce of the original sign-in, though the refresh
  // request does not send it.
  json refreshed = post({{"grant_type", "refresh_token"},
                         {"refresh_token", tokens["refresh_token"]},
                         {"client_id", "rud-apps-ferroxctl"}});
  ASSERT_TRUE(refreshed.contains("id_token")) << refreshed.dump();
  EXPECT_EQ((*clientauth::VerifyToken(refreshed["id_token"].get<std::string>(), keys,
                                      std::chrono::system_clock::now()))["nonce"],
            "n1");
  // A refresh token is bound to the client it was issued to, so another client id is refused even
  // with a genuine token.
  EXPECT_EQ(post({{"grant_type", "refresh_token"},
                  {"refresh_token", tokens["refresh_token"]},
                  {"client_id", "someone-else"}})
                .value("error", ""),
            "invalid_grant");
}

TEST_F(SigninServiceTest, ImplicitFlowPutsTokensInTheFragmentAndCarriesTheNonce) {
  auto location = signInPage(
      "response_type=token+id_token&client_id=rud-apps-ferroxctl&scope=openid&redirect_uri="
      "http://localhost:4711/callback&nonce=abc&state=st4te");
  ASSERT_EQ(location.rfind("http://localhost:4711/callback#access_token=", 0), 0u) << location;
  EXPECT_NE(location.find("&expires_in=300"), std::string::npos);
  EXPECT_NE(location.find("&id_token="), std::string::npos);
  EXPECT_EQ(location.substr(location.size() - 12), "&state=st4te") << "echoed as sent";
  // The ID token vouches for the access token that came with it.
  auto pairs = clientauth::testing::fragmentPairs(location);
  auto keys = json::parse(clientauth::sendHttp({"GET", endpoint("certs")})->body);
  auto idClaims = clientauth::VerifyToken(pairs["id_token"].get<std::string>(), keys,
                                          std::chrono::system_clock::now());
  ASSERT_TRUE(idClaims);
  EXPECT_EQ((*idClaims)["at_hash"],
            *clientauth::AccessTokenHash(pairs["id_token"].get<std::string>(),
                                         pairs["access_token"].get<std::string>()));
  EXPECT_EQ((*idClaims)["iss"], service.address() + "/auth/realms/MORNA");
  EXPECT_EQ((*idClaims)["aud"], "rud-apps-ferroxctl");
  EXPECT_EQ((*idClaims)["azp"], "rud-apps-ferroxctl");

  struct Case {
    std::string query;
    std::string expect;  // start of the answer's body or redirect
  };
  for (const Case& c : std::vector<Case>{
           {"response_type=token+id_token&client_id=other&scope=openid&redirect_uri=http://"
            "localhost:1/callback&nonce=a",
            "Client not found."},
           {"response_type=token+id_token&client_id=rud-apps-ferroxctl&scope=openid&redirect_uri="
            "https://evil.example/callback&nonce=a",
            "Invalid parameter: redirect_uri"},
           {"response_type=token+id_token&client_id=rud-apps-ferroxctl&scope=openid&redirect_uri="
            "http://localhost:1/callback&state=s1",
            "http://localhost:1/"
            "callback#error=invalid_request&error_description=Missing%20parameter%3A%20nonce&state="
            "s1"},
       })
    EXPECT_EQ(signInPage(c.query).rfind(c.expect, 0), 0u)
        << c.query << " -> " << signInPage(c.query);
}

}  // namespace
}  // namespace ferroxsandbox

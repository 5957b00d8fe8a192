/*
 * Checks the base64url functions against short known pairs and the token check against freshly
 * generated RSA and EC keys. Each token row breaks one rule or sits right on a time limit, and a
 * fixed clock keeps those limits exact.
 */
#include "fake/jws.hpp"

#include <gtest/gtest.h>

#include "fake/signin_keys.hpp"

namespace ferroxsandbox {
namespace {

using json = nlohmann::json;
using std::chrono::seconds;
using std::chrono::system_clock;

TEST(Jws, Base64UrlFollowsTheStandardVectors) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},           {"f", "Zg"},         {"fo", "Zm8"},      {"foo", "Zm9v"},
               {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"}, {"\x3e\x3f", "Pj8"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Url(c.bytes), c.text) << c.text;
    EXPECT_EQ(fromBase64Url(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(fromBase64Url("Zm8="), "fo") << "fill is allowed";
  // "+" and "/" belong to the ordinary base64 alphabet, and a single "Z" carries 6 bits, too few
  // for a byte.
  for (const char* bad : {"Zm+v", "Zm/v", "Z", "Zm9v!", "Zm 9v"})
    EXPECT_FALSE(fromBase64Url(bad)) << bad;
}

// The services take only tokens signed by a published key, with that key's
// algorithm, within their time.
TEST(Jws, OnlyTokensSignedByAPublishedKeyWithinTheirTimeHoldTheirClaims) {
  const auto rsa = SigningKey::generateRsa("r1");
  const auto ec = SigningKey::generateEc("e1");
  const auto stranger = SigningKey::generateRsa("r1");  // same kid, another key
  const json keySet = {{"keys", {rsa.publicJwk(), ec.publicJwk()}}};
  const auto now = system_clock::time_point(seconds(1'800'000'000));
  const long long t = 1'800'000'000;
  const json claims = {{"iss", "me"}, {"exp", t + 60}, {"iat", t}};

  std::string rsaToken = rsa.sign(claims);
  // Other claims under the signature of these.
  const std::string other = rsa.sign({{"iss", "you"}, {"exp", t + 60}});
  // Both cuts are at the last dot: header and claims come from other, the dot and the signature
  // from rsaToken. Each half is well formed, so only the signature check can refuse it.
  const std::string tampered =
      other.substr(0, other.rfind('.')) + rsaToken.substr(rsaToken.rfind('.'));
  // The time rows sit on the edge: an "exp" equal to now has expired, an "nbf" equal to now is
  // valid, and one second later is not.
  struct Case {
    const char* name;
    std::string token;
    bool holds;
  } cases[] = {
      {"RS256 by a published key", rsaToken, true},
      {"ES256 by a published key", ec.sign(claims), true},
      {"claims changed after signing", tampered, false},
      {"a stranger's key under a published kid", stranger.sign(claims), false},
      {"an unpublished kid", rsa.sign(claims, {{"kid", "r2"}}), false},
      {"no signature algorithm", rsa.sign(claims, {{"alg", "none"}}), false},
      {"an algorithm the key does not have", ec.sign(claims, {{"alg", "RS256"}}), false},
      {"an HMAC algorithm", rsa.sign(claims, {{"alg", "HS256"}}), false},
      {"past its expiry", rsa.sign({{"exp", t}}), false},
      {"without an expiry", rsa.sign({{"iss", "me"}}), false},
      {"not yet valid", rsa.sign({{"exp", t + 60}, {"nbf", t + 1}}), false},
      {"valid from now", rsa.sign({{"exp", t + 60}, {"nbf", t}}), true},
      {"not three parts", "a.b", false},
      {"a part that is not base64url", "e30.e30.***", false},
  };
  for (const auto& c : cases) {
    auto got = verifiedClaims(c.token, keySet, now);
    EXPECT_EQ(got.has_value(), c.holds) << c.name;
    if (got && c.holds) {
      EXPECT_EQ((*got)["exp"], t + 60) << c.name;
    }
  }
  EXPECT_EQ(keyIdOf(rsaToken), "r1");
  // "garbage" gets through the base64url decoding, as 7 characters give 5 bytes with 2 bits over,
  // and fails only as JSON.
  EXPECT_EQ(keyIdOf("garbage"), "");
}

}  // namespace
}  // namespace ferroxsandbox

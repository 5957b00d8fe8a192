/*
 * Exercises token verification and the URL-safe base64 helpers with keys made on the spot, so no
 * sign-in server is needed. The fixture publishes an RSA and an EC key as one key set; the token
 * tests sign or hand-build tokens, then pass them to VerifyToken with that set and a fixed time.
 * Refusals are compared by their full message, so rewording an error in the verifier breaks these
 * tables.
 */
#include "client-auth/jwt.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include "fake/signin_keys.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using ferroxsandbox::SigningKey;
using std::chrono::system_clock;

// A fixed time keeps the outcome independent of the real clock. It must stay equal to kNowSeconds,
// from which the claims are built.
const auto kNow = system_clock::time_point(std::chrono::seconds(1'800'000'000));
constexpr long long kNowSeconds = 1'800'000'000;

// With the default offset "exp" is 1800000300; a negative offset gives an expired token, and 0 one
// that ends exactly at kNow.
json claimsAround(long long expOffset = 300) {
  return {{"sub", "someone"},
          {"iat", kNowSeconds - 5},
          {"exp", kNowSeconds + expOffset},
          {"nonce", "n"}};
}

std::string hs256(const std::string& input, const std::string& secret) {
  unsigned char mac[32];
  unsigned len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len);
  return base64UrlEncode(std::string(reinterpret_cast<char*>(mac), len), false);
}

class VerifyTokenTest : public ::testing::Test {
 protected:
  SigningKey rsa = SigningKey::generateRsa("rsa-1");
  SigningKey ec = SigningKey::generateEc("ec-1");
  // Must stay declared after both keys: members are initialised in declaration order, and this one
  // reads them.
  json keySet = {{"keys", json::array({rsa.publicJwk(), ec.publicJwk()})}};
};

TEST_F(VerifyTokenTest, AcceptsRs256AndEs256TokensAndReturnsTheirClaims) {
  for (const SigningKey* key : {&rsa, &ec}) {
    auto claims = VerifyToken(key->sign(claimsAround()), keySet, kNow);
    ASSERT_TRUE(claims) << key->algorithm() << ": " << claims.error().message;
    EXPECT_EQ((*claims)["sub"], "someone");
  }
}

TEST_F(VerifyTokenTest, RefusesTokensThatDoNotProveTheirOrigin) {
  std::string good = rsa.sign(claimsAround());
  // Keeps the header and signature of a good token and swaps the claims between them. The new
  // "exp" lies after kNow, so expiry cannot be what gets it refused.
  std::string tampered = good.substr(0, good.find('.') + 1) +
                         base64UrlEncode(R"({"sub":"admin","exp":1900000000})", false) +
                         good.substr(good.rfind('.'));
  std::string unsignedHeader = base64UrlEncode(R"({"alg":"none","kid":"rsa-1"})", false);
  // The closing dot leaves an empty third segment, so the token is refused for its algorithm and
  // not for its number of segments.
  std::string noneToken =
      unsignedHeader + "." + base64UrlEncode(claimsAround().dump(), false) + ".";
  // The classic confusion: the published RSA key used as an HMAC secret.
  std::string hsInput = base64UrlEncode(R"({"alg":"HS256","kid":"rsa-1"})", false) + "." +
                        base64UrlEncode(claimsAround().dump(), false);
  std::string hsToken = hsInput + "." + hs256(hsInput, rsa.publicJwk().dump());
  SigningKey stranger = SigningKey::generateRsa("rsa-1");  // same kid, other key

  struct Case {
    std::string name, token, error;
  } cases[] = {
      {"no kid", rsa.sign(claimsAround(), {{"kid", nullptr}}), "expected kid in jwt header"},
      {"numeric kid", rsa.sign(claimsAround(), {{"kid", 7}}), "expected kid in jwt header"},
      {"unknown kid", rsa.sign(claimsAround(), {{"kid", "rotated-away"}}), "no key for kid"},
      {"alg none", noneToken, "jwt without a signature algorithm is not accepted"},
      {"hmac with public key", hsToken, "unsupported signing algorithm HS256"},
      {"ec alg on rsa key", rsa.sign(claimsAround(), {{"alg", "ES256"}}),
       "signing algorithm ES256 does not match the key type RSA"},
      {"rs alg on ec key", ec.sign(claimsAround(), {{"alg", "RS256"}}),
       "signing algorithm RS256 does not match the key type EC"},
      {"changed claims", tampered, "token signature is invalid"},
      {"other key", stranger.sign(claimsAround()), "token signature is invalid"},
      {"two segments", "abc.def",
       "token is malformed: token contains an invalid number of segments"},
      {"empty", "", "token is malformed: token contains an invalid number of segments"},
  };
  for (const auto& c : cases) {
    auto r = VerifyToken(c.token, keySet, kNow);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
}

TEST_F(VerifyTokenTest, ChecksTimeClaimsButForgivesAnIssueTimeInTheFuture) {
  // A token is already expired when "exp" equals now. The fractional case ends half a second after
  // now and would be refused if "exp" were cut to whole seconds. The "nbf" case has an "exp" well
  // ahead, so that only "nbf" can fail it.
  struct Case {
    std::string name;
    json claims;
    std::string error;  // empty: accepted
  } cases[] = {
      {"expired", claimsAround(-1), "token is expired"},
      {"expires now", claimsAround(0), "token is expired"},
      {"not yet valid",
       {{"nbf", kNowSeconds + 60}, {"exp", kNowSeconds + 300}},
       "token is not valid yet"},
      {"issued in the future", {{"iat", kNowSeconds + 60}, {"exp", kNowSeconds + 300}}, ""},
      {"no time claims", {{"sub", "x"}}, ""},
      {"fractional exp", {{"exp", kNowSeconds + 0.5}}, ""},
      {"text exp", {{"exp", "tomorrow"}}, "token has an invalid exp claim"},
  };
  for (const auto& c : cases) {
    auto r = VerifyToken(rsa.sign(c.claims), keySet, kNow);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
}

TEST_F(VerifyTokenTest, ClaimsMustBeAnObject) {
  // Each payload is valid JSON under a genuine signature, so the refusal comes from its shape
  // alone.
  for (const json& payload : {json::array({1, 2}), json("text"), json(5)}) {
    auto r = VerifyToken(rsa.sign(payload), keySet, kNow);
    ASSERT_FALSE(r) << payload;
    EXPECT_EQ(r.error().message, "unexpected token format");
  }
}

TEST(Base64Url, RoundTripsWithAndWithoutFill) {
  // The bytes fb ff split into the six-bit values 62, 63 and 60, hence "-", "_" and "8"; the first
  // two are where this alphabet differs from standard base64.
  struct Case {
    std::string bytes, padded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64UrlEncode(c.bytes, true), c.padded);
    // Without fill, find gives npos and substr keeps the whole text, as for "Zm9v".
    std::string bare = c.padded.substr(0, c.padded.find('='));
    EXPECT_EQ(base64UrlEncode(c.bytes, false), bare);
    EXPECT_EQ(base64UrlDecode(c.padded), c.bytes);
    EXPECT_EQ(base64UrlDecode(bare), c.bytes);
  }
  // "+" belongs to the standard alphabet. Five characters leave one over after a group of four,
  // and its six bits cannot make a byte.
  EXPECT_FALSE(base64UrlDecode("ab+c"));
  EXPECT_FALSE(base64UrlDecode("abcde"));
}

}  // namespace
}  // namespace ferroxctl::clientauth

/*
 * Encodes and decodes URL-safe base64 and checks signed tokens against a published key set. A
 * token is split at its dots and decoded, its "kid" picks the key, and the algorithm must fit that
 * key before OpenSSL checks the signature; the time limits come last. Failures come back as
 * nullopt or a null key, so one failed step ends the check without claims.
 */
#include "fake/jws.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "support/base64.hpp"

namespace ferroxsandbox {

using json = nlohmann::json;

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

std::optional<std::string> member(const json& jwk, const char* name) {
  if (!jwk.contains(name) || !jwk[name].is_string()) return std::nullopt;
  return fromBase64Url(jwk[name].get<std::string>());
}

// A public key from the numbers of a JWK: "n" and "e" for RSA, "x" and "y"
// on P-256 for EC.
Key publicKey(const json& jwk) {
  const std::string kty = jwk.value("kty", "");
  std::optional<std::string> a, b;
  if (kty == "RSA") {
    a = member(jwk, "n"), b = member(jwk, "e");
  } else if (kty == "EC" && jwk.value("crv", "") == "P-256") {
    a = member(jwk, "x"), b = member(jwk, "y");
  }
  if (!a || !b) return nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // The builder keeps only pointers to the numbers and bytes pushed into it until
  // OSSL_PARAM_BLD_to_param copies them. So point lives outside the branch, and n and e are freed
  // at the end.
  std::string point;
  if (kty == "RSA") {
    n = BN_bin2bn(reinterpret_cast<const unsigned char*>(a->data()), int(a->size()), nullptr);
    e = BN_bin2bn(reinterpret_cast<const unsigned char*>(b->data()), int(b->size()), nullptr);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  } else {
    // 0x04 marks an uncompressed point, followed by x and y: 1 + 32 + 32 = 65 bytes on P-256.
    point = "\x04" + *a + *b;
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, kty == "RSA" ? "RSA" : "EC", nullptr);
  EVP_PKEY* key = nullptr;
  // On failure key stays null, and the caller sees an empty Key.
  if (ctx && params && EVP_PKEY_fromdata_init(ctx) == 1)
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  return Key(key);
}

// JWS carries an ECDSA signature as r||s; OpenSSL checks the DER form.
std::optional<std::string> rawToDer(const std::string& raw) {
  if (raw.size() != 64) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // ECDSA_SIG_set0 takes over both numbers, so freeing sig frees them too.
  ECDSA_SIG_set0(sig, BN_bin2bn(p, 32, nullptr), BN_bin2bn(p + 32, 32, nullptr));
  unsigned char* der = nullptr;
  int len = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (len <= 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

bool signatureHolds(EVP_PKEY* key, std::string_view input, const std::string& signature) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  // One path serves RSA and EC, as the key decides the scheme. EVP_DigestVerify gives 0 for a
  // mismatch and may give a negative value on error, so only a result of 1 counts.
  bool ok = md && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(input.data()),
                             input.size()) == 1;
  EVP_MD_CTX_free(md);
  return ok;
}

// Returns a pointer into keySet, good only while keySet lives. If a kid occurs twice, the first
// key wins.
const json* keyNamed(const json& keySet, const std::string& kid) {
  if (!keySet.is_object() || !keySet.contains("keys") || !keySet["keys"].is_array()) return nullptr;
  for (const auto& k : keySet["keys"])
    if (k.is_object() && k.value("kid", "") == kid) return &k;
  return nullptr;
}

std::optional<json> decodedPart(std::string_view part) {
  auto text = fromBase64Url(part);
  if (!text) return std::nullopt;
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

std::string base64Url(std::string_view bytes) {
  std::string text = ferroxctl::base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::optional<std::string> fromBase64Url(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  // Collects 6 bits a character and emits a byte once 8 are held. For "Zg", Z is 25 and g is 32:
  // 25 * 64 + 32 = 1632 in 12 bits, shifted right by 4 gives 102, "f", and the last 4 bits are
  // dropped.
  unsigned bits = 0;
  int held = 0;
  for (char c : text) {
    int v = sextet(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | unsigned(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xff);
    }
  }
  if (held >= 6) return std::nullopt;  // one character alone encodes no byte
  return out;
}

std::string keyIdOf(std::string_view token) {
  // Without a dot, find gives npos and the whole token is taken as the header. No signature is
  // checked here.
  auto header = decodedPart(token.substr(0, token.find('.')));
  return header ? header->value("kid", "") : "";
}

std::optional<json> verifiedClaims(std::string_view token, const json& keySet,
                                   std::chrono::system_clock::time_point now) {
  auto first = token.find('.');
  auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto header = decodedPart(token.substr(0, first));
  auto claims = decodedPart(token.substr(first + 1, second - first - 1));
  // A fourth part would end up in here, and its dot is no base64url character, so such a token
  // fails.
  auto signature = fromBase64Url(token.substr(second + 1));
  if (!header || !claims || !signature) return std::nullopt;
  const json* jwk = keyNamed(keySet, header->value("kid", ""));
  if (!jwk) return std::nullopt;
  const std::string alg = header->value("alg", "");
  const std::string kty = jwk->value("kty", "");
  // The header is the token's own word, so its algorithm must fit the type of the published key.
  // This also turns away "none" and HMAC algorithms.
  if (!((alg == "RS256" && kty == "RSA") || (alg == "ES256" && kty == "EC"))) return std::nullopt;
  if (jwk->contains("alg") && jwk->value("alg", "") != alg) return std::nullopt;
  if (alg == "ES256") {
    signature = rawToDer(*signature);
    if (!signature) return std::nullopt;
  }
  Key key = publicKey(*jwk);
  // The signature covers the encoded header and claims with the dot between them, so the token's
  // own text is checked, not the decoded JSON.
  if (!key || !signatureHolds(key.get(), token.substr(0, second), *signature)) return std::nullopt;
  const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
  // "exp" is required and its second is already too late; "nbf" may be absent and its second is
  // already valid.
  if (!claims->contains("exp") || !(*claims)["exp"].is_number() ||
      at >= (*claims)["exp"].get<double>())
    return std::nullopt;
  if (claims->contains("nbf") &&
      (!(*claims)["nbf"].is_number() || at < (*claims)["nbf"].get<double>()))
    return std::nullopt;
  return claims;
}

}  // namespace ferroxsandbox

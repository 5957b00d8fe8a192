/*
 * Checks signed tokens against a published key set and provides the base64url coding they use.
 * VerifyToken splits the token, finds the key by the header's "kid", lets algorithmFor confirm
 * that key and algorithm belong together, builds an OpenSSL key and checks the signature; only
 * then are the claims parsed and their times compared with the given clock value. AccessTokenHash
 * and UnverifiedExpiry read single parts of a token without checking its signature. There is no
 * shared mutable state: the alphabet and the algorithm table are constant.
 */
#include "client-auth/jwt.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

// A character's position is its 6-bit value, which both encoder and decoder rely on. The last two,
// '-' and '_', take the places of '+' and '/' in ordinary base64.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The free function is a template argument, so the deleter holds no data and the owning pointers
// below need no function pointer at run time.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bn = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using EcSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

// One signing algorithm a published key may be used with.
struct Algorithm {
  std::string_view name;
  std::string_view keyType;  // the JWK "kty" it needs
  const EVP_MD* (*digest)();
  bool pss = false;
  std::string_view curve = {};  // JWK "crv" for EC keys
  int coordinateSize = 0;       // bytes of one EC coordinate (r and s have the same size)
};

// Only names listed here can be used; "none" and the HMAC family are absent, so they find no
// entry. ES512 goes with P-521, whose 521 bits do not fit into 65 bytes (520 bits), hence 66.
const Algorithm kAlgorithms[] = {
    {"RS256", "RSA", EVP_sha256},
    {"RS384", "RSA", EVP_sha384},
    {"RS512", "RSA", EVP_sha512},
    {"PS256", "RSA", EVP_sha256, true},
    {"PS384", "RSA", EVP_sha384, true},
    {"PS512", "RSA", EVP_sha512, true},
    {"ES256", "EC", EVP_sha256, false, "P-256", 32},
    {"ES384", "EC", EVP_sha384, false, "P-384", 48},
    {"ES512", "EC", EVP_sha512, false, "P-521", 66},
};

// The result points into the static table, so it stays valid and must not be freed.
const Algorithm* findAlgorithm(std::string_view name) {
  for (const auto& a : kAlgorithms)
    if (a.name == name) return &a;
  return nullptr;
}

// Translates a JWK curve name into the group name OpenSSL knows. Each curve in the algorithm table
// needs a line here; other names give an empty view.
std::string_view curveGroupName(std::string_view crv) {
  if (crv == "P-256") return "prime256v1";
  if (crv == "P-384") return "secp384r1";
  if (crv == "P-521") return "secp521r1";
  return {};
}

// A missing member and one that is not a string look the same to the caller. This spares each use
// its own type check, since get would throw on another type.
std::optional<std::string> member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The bytes are read as an unsigned big-endian number. Null stands for a missing, undecodable or
// empty value, and the caller turns it into an error.
Bn decodeBignum(const json& jwk, const char* key) {
  auto text = member(jwk, key);
  if (!text) return nullptr;
  auto bytes = base64UrlDecode(*text);
  if (!bytes || bytes->empty()) return nullptr;
  return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes->data()),
                      static_cast<int>(bytes->size()), nullptr));
}

// The builder keeps references to the numbers pushed into it until the parameters are made here,
// so the caller's BIGNUMs must still be alive during this call.
PKey keyFromParams(const char* type, OSSL_PARAM_BLD* bld) {
  Params params(OSSL_PARAM_BLD_to_param(bld));
  PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  // Starting from null makes OpenSSL allocate the key; ownership passes to the returned PKey.
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return PKey(key);
}

Result<PKey> rsaKey(const json& jwk) {
  Bn n = decodeBignum(jwk, "n"), e = decodeBignum(jwk, "e");
  if (!n || !e) return fail("invalid RSA key in key set");
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    return fail("invalid RSA key in key set");
  PKey key = keyFromParams("RSA", bld.get());
  if (!key) return fail("invalid RSA key in key set");
  return key;
}

Result<PKey> ecKey(const json& jwk, const Algorithm& alg) {
  auto x = member(jwk, "x"), y = member(jwk, "y");
  std::optional<std::string> xb = x ? base64UrlDecode(*x) : std::nullopt;
  std::optional<std::string> yb = y ? base64UrlDecode(*y) : std::nullopt;
  auto size = static_cast<size_t>(alg.coordinateSize);
  // Both coordinates must have the full length of the curve, leading zeros included. A shorter one
  // would shift the boundary between x and y in the joined point.
  if (!xb || !yb || xb->size() != size || yb->size() != size)
    return fail("invalid EC key in key set");
  // The byte 0x04 marks an uncompressed point, followed by x and y. For P-256 that makes 1 + 32 +
  // 32 = 65 bytes.
  std::string point = "\x04" + *xb + *yb;
  std::string group(curveGroupName(alg.curve));
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) !=
          1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) != 1)
    return fail("invalid EC key in key set");
  PKey key = keyFromParams("EC", bld.get());
  if (!key) return fail("invalid EC key in key set");
  return key;
}

// JWS carries ECDSA signatures as r||s; OpenSSL verifies the DER form.
std::optional<std::string> ecSignatureToDer(std::string_view raw, int coordinateSize) {
  auto size = static_cast<size_t>(coordinateSize);
  // The length must fit exactly, 64 bytes for ES256, because the split between r and s is known
  // only from the coordinate size.
  if (raw.size() != 2 * size) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  EcSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(p, coordinateSize, nullptr);
  BIGNUM* s = BN_bin2bn(p + size, coordinateSize, nullptr);
  // On success the signature object takes over r and s. Only on failure do they still belong to
  // this function and have to be freed here; BN_free accepts null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::nullopt;
  }
  int len = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (len <= 0) return std::nullopt;
  std::string der(static_cast<size_t>(len), '\0');
  // The first i2d call only measured the length. This one writes and moves the pointer past the
  // data, so it gets a separate variable.
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_ECDSA_SIG(sig.get(), &out);
  return der;
}

// The signature is taken by value because for EC keys it is replaced by its DER form. signingInput
// must be the still encoded header and payload with the dot between them, since those are the
// bytes that were signed.
bool signatureMatches(EVP_PKEY* key, const Algorithm& alg, std::string_view signingInput,
                      std::string signature) {
  if (alg.keyType == "EC") {
    auto der = ecSignatureToDer(signature, alg.coordinateSize);
    if (!der) return false;
    signature = std::move(*der);
  }
  MdCtx md(EVP_MD_CTX_new());
  // Belongs to the digest context and is released with it, so it must not be freed separately.
  EVP_PKEY_CTX* pctx = nullptr;
  if (!md || EVP_DigestVerifyInit(md.get(), &pctx, alg.digest(), nullptr, key) != 1) return false;
  // RSA keys use PKCS#1 v1.5 padding unless told otherwise, so only the PS algorithms change it.
  // The salt must be as long as the digest, for example 32 bytes for PS256.
  if (alg.pss && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                  EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1))
    return false;
  // Only 1 means a match. 0 is a wrong signature and negative values are errors; both count as no
  // match.
  return EVP_DigestVerify(
             md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
             reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) == 1;
}

// Returns a pointer into keySet, which must outlive its use. With duplicate ids the first entry
// wins, and entries without a string "kid" are passed over.
const json* findKey(const json& keySet, const std::string& kid) {
  if (!keySet.is_object()) return nullptr;
  auto keys = keySet.find("keys");
  if (keys == keySet.end() || !keys->is_array()) return nullptr;
  for (const auto& k : *keys)
    if (k.is_object() && member(k, "kid") == kid) return &k;
  return nullptr;
}

// The algorithm the header asks for, if the key may be used with it.
Result<const Algorithm*> algorithmFor(const json& header, const json& jwk) {
  // A missing or non-string "alg" becomes the empty string and is refused together with "none".
  auto name = member(header, "alg").value_or("");
  if (name.empty() || name == "none")
    return fail("jwt without a signature algorithm is not accepted");
  const Algorithm* alg = findAlgorithm(name);
  auto kty = member(jwk, "kty").value_or("");
  if (!alg) return fail("unsupported signing algorithm {}", name);
  // The header is part of the still unverified token, so it may not decide alone how the key is
  // used. The key's type must fit, and so must its own "alg" if it has one and its curve for EC
  // keys.
  if (alg->keyType != kty)
    return fail("signing algorithm {} does not match the key type {}", name, kty);
  if (auto keyAlg = member(jwk, "alg"); keyAlg && *keyAlg != name)
    return fail("signing algorithm {} does not match the key's algorithm {}", name, *keyAlg);
  if (kty == "EC" && member(jwk, "crv") != std::string(alg->curve))
    return fail("signing algorithm {} does not match the key's curve", name);
  return alg;
}

// Each of the three claims may be absent, but one that is present must be a number. The bounds
// differ: with "exp" 1000 the token is expired at exactly 1000, while with "nbf" 1000 it is
// already valid then.
Result<void> verifyTimes(const json& claims, std::chrono::system_clock::time_point now) {
  double t = std::chrono::duration<double>(now.time_since_epoch()).count();
  for (const char* key : {"exp", "nbf", "iat"}) {
    auto it = claims.find(key);
    if (it == claims.end()) continue;
    if (!it->is_number()) return fail("token has an invalid {} claim", key);
    double value = it->get<double>();
    if (std::string_view(key) == "exp" && t >= value) return fail("token is expired");
    if (std::string_view(key) == "nbf" && t < value) return fail("token is not valid yet");
    // "iat" in the future only says the token was used before it was issued.
  }
  return {};
}

// The three dot-separated parts of a compact JWS, or nullopt.
std::optional<std::array<std::string_view, 3>> splitToken(std::string_view token) {
  // Without a first dot, dot2 becomes npos as well, so one test covers too few dots and the second
  // search finds a third. The parts are views into the token and may be empty.
  auto dot1 = token.find('.');
  auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return std::nullopt;
  return std::array{token.substr(0, dot1), token.substr(dot1 + 1, dot2 - dot1 - 1),
                    token.substr(dot2 + 1)};
}

// Undecodable text gives a null value and unparsable text a discarded one. Neither is an object,
// so callers need only test is_object.
json decodedPart(std::string_view part) {
  auto text = base64UrlDecode(part);
  if (!text) return json();
  return json::parse(*text, nullptr, false);
}

}  // namespace

// Three bytes become four characters. A rest of one byte gives two: "M" is 77, binary 01001101,
// which splits into 19 and 16 and so into "TQ", or "TQ==" with padding.
std::string base64UrlEncode(std::string_view bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // A single leftover character carries 6 bits, too few for a byte, so no valid text has this
  // length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(pos);
    bits += 6;
    // At most one byte is complete after each character. For "TQ" acc is 19 * 64 + 16 = 1232 with
    // 12 bits; shifting by 4 gives 77, "M", and the last 4 bits are dropped. Older bits may run
    // off the top of acc because they have already been written out.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// The order matters: nothing from the payload is parsed before the signature has matched. The
// clock value is a parameter, so the caller decides which moment the times are judged against.
Result<json> VerifyToken(std::string_view token, const json& keySet,
                         std::chrono::system_clock::time_point now) {
  auto parts = splitToken(token);
  if (!parts) return fail("token is malformed: token contains an invalid number of segments");
  auto headerText = base64UrlDecode((*parts)[0]);
  auto payloadText = base64UrlDecode((*parts)[1]);
  auto signature = base64UrlDecode((*parts)[2]);
  if (!headerText || !payloadText || !signature) return fail("token is malformed: invalid base64");
  json header = json::parse(*headerText, nullptr, false);
  if (!header.is_object()) return fail("token is malformed: invalid header");

  auto kid = member(header, "kid");
  if (!kid) return fail("expected kid in jwt header");
  const json* jwk = findKey(keySet, *kid);
  if (!jwk) return fail("no key for kid");
  auto alg = algorithmFor(header, *jwk);
  if (!alg) return std::unexpected(alg.error());
  auto key = (*alg)->keyType == "RSA" ? rsaKey(*jwk) : ecKey(*jwk, **alg);
  if (!key) return std::unexpected(key.error());
  // Cutting at the last dot leaves exactly the first two parts, because splitToken has made sure
  // that there are just two dots.
  if (!signatureMatches(key->get(), **alg, token.substr(0, token.rfind('.')),
                        std::move(*signature)))
    return fail("token signature is invalid");

  json claims = json::parse(*payloadText, nullptr, false);
  if (claims.is_discarded()) return fail("token is malformed: invalid claims");
  if (!claims.is_object()) return fail("unexpected token format");
  if (auto times = verifyTimes(claims, now); !times) return std::unexpected(times.error());
  return claims;
}

// Hashes with the digest of the ID token's signing algorithm and keeps the left half. For RS256
// that is 16 of 32 bytes, or 22 characters without padding. Only the header of idToken is read, so
// the caller must verify that token separately.
Result<std::string> AccessTokenHash(std::string_view idToken, std::string_view accessToken) {
  auto parts = splitToken(idToken);
  json header = parts ? decodedPart((*parts)[0]) : json();
  if (!header.is_object()) return fail("token is malformed: invalid header");
  const Algorithm* alg = findAlgorithm(member(header, "alg").value_or(""));
  if (!alg) return fail("unsupported signing algorithm {}", member(header, "alg").value_or(""));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(accessToken.data(), accessToken.size(), digest, &size, alg->digest(), nullptr) !=
      1)
    return fail("cannot hash the access token");
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), size / 2), false);
}

// Reads "exp" in seconds since the epoch without any key. Nothing vouches for the value, so it can
// serve as a hint about lifetime but not as proof that the token is valid. A malformed token or a
// missing or non-numeric claim gives nullopt.
std::optional<double> UnverifiedExpiry(std::string_view token) {
  auto parts = splitToken(token);
  if (!parts) return std::nullopt;
  json claims = decodedPart((*parts)[1]);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) return std::nullopt;
  return exp->get<double>();
}

}  // namespace ferroxctl::clientauth

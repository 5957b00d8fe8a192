/*
 * Creates RSA and P-256 key pairs with OpenSSL, publishes their public halves as JSON Web Keys and
 * signs JSON claims as compact JWS. The algorithm name given by the two factories steers the rest:
 * publicJwk chooses the key's numbers by it, and sign decides by it whether the signature needs
 * converting. OpenSSL failures during generation or signing surface as std::runtime_error.
 */
#include "fake/signin_keys.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <stdexcept>

#include "fake/jws.hpp"

namespace ferroxsandbox {

using json = nlohmann::json;

// Owns the key handle and frees it once, so an Impl must not be copied. EVP_PKEY_free accepts
// null, which lets a factory throw before a key exists.
struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

namespace {

// Big-endian bytes of one key number. Width 0 gives the shortest form (an exponent of 65537
// becomes the 3 bytes 01 00 01); a positive width pads with zeros on the left.
std::string bignumBytes(const EVP_PKEY* key, const char* param, int width = 0) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, param, &bn) != 1) throw std::runtime_error("key parameter");
  int size = width > 0 ? width : BN_num_bytes(bn);
  std::string out(static_cast<size_t>(size), '\0');
  BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), size);
  BN_free(bn);
  return out;
}

// OpenSSL signs ECDSA in DER; JWS wants r||s of fixed width.
std::string derToRaw(const std::string& der, int width) {
  // d2i_ECDSA_SIG moves the pointer it is given, hence a separate variable.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (!sig) throw std::runtime_error("ecdsa signature");
  std::string out(static_cast<size_t>(2 * width), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // Padding keeps r and s at fixed places: with width 32 the result is 64 bytes even when r starts
  // with a zero byte. The get0 pointers belong to `sig`, so it is freed only afterwards.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), o, width);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), o + width, width);
  ECDSA_SIG_free(sig);
  return out;
}

}  // namespace

SigningKey::SigningKey(std::string kid, std::string alg, std::unique_ptr<Impl> impl)
    : kid_(std::move(kid)), alg_(std::move(alg)), impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, as unique_ptr needs. A moved-from key has no Impl and
// must not sign or publish.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::generateRsa(std::string kid) {
  auto impl = std::make_unique<Impl>();
  impl->key = EVP_RSA_gen(2048);
  if (!impl->key) throw std::runtime_error("RSA key generation failed");
  return SigningKey(std::move(kid), "RS256", std::move(impl));
}

SigningKey SigningKey::generateEc(std::string kid) {
  auto impl = std::make_unique<Impl>();
  impl->key = EVP_EC_gen("prime256v1");
  if (!impl->key) throw std::runtime_error("EC key generation failed");
  return SigningKey(std::move(kid), "ES256", std::move(impl));
}

json SigningKey::publicJwk() const {
  json jwk = {{"kid", kid_}, {"alg", alg_}, {"use", "sig"}};
  if (alg_ == "RS256") {
    jwk["kty"] = "RSA";
    jwk["n"] = base64Url(bignumBytes(impl_->key, OSSL_PKEY_PARAM_RSA_N));
    jwk["e"] = base64Url(bignumBytes(impl_->key, OSSL_PKEY_PARAM_RSA_E));
  } else {
    jwk["kty"] = "EC";
    jwk["crv"] = "P-256";
    // JWK wants P-256 coordinates at their full 32 bytes, leading zeros included.
    jwk["x"] = base64Url(bignumBytes(impl_->key, OSSL_PKEY_PARAM_EC_PUB_X, 32));
    jwk["y"] = base64Url(bignumBytes(impl_->key, OSSL_PKEY_PARAM_EC_PUB_Y, 32));
  }
  return jwk;
}

std::string SigningKey::sign(const json& claims, const json& header) const {
  json h = {{"alg", alg_}, {"typ", "JWT"}, {"kid", kid_}};
  // Changes only the header text; the key and the signature method stay those of this object.
  h.update(header);
  for (auto it = header.begin(); it != header.end(); ++it)
    if (it->is_null()) h.erase(it.key());  // a null in `header` removes the entry
  std::string input = base64Url(h.dump()) + "." + base64Url(claims.dump());
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  size_t len = 0;
  std::string sig;
  // The first EVP_DigestSign has no buffer and only reports the largest size the signature can
  // take.
  bool ok = md && EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, impl_->key) == 1 &&
            EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()),
                           input.size()) == 1;
  if (ok) {
    sig.resize(len);
    ok = EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                        reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    // A DER signature can be shorter than that maximum, so the unused tail is cut off.
    sig.resize(len);
  }
  EVP_MD_CTX_free(md);
  if (!ok) throw std::runtime_error("signing failed");
  if (alg_ == "ES256") sig = derToRaw(sig, 32);
  return input + "." + base64Url(sig);
}

// The text is longer than `n`: 12 bytes give 16 characters, 32 bytes give 43.
std::string randomToken(size_t n) {
  std::string bytes(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no random bytes");
  return base64Url(bytes);
}

}  // namespace ferroxsandbox

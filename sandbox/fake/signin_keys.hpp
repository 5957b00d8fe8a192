#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace ferroxsandbox {

/// A private signing key of the simulated sign-in server, generated fresh
/// (never stored), with the key id it is published under.
class SigningKey {
 public:
  /// An RSA key (2048 bits) for RS256.
  static SigningKey generateRsa(std::string kid);
  /// A P-256 key for ES256.
  static SigningKey generateEc(std::string kid);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  const std::string& kid() const { return kid_; }
  /// "RS256" or "ES256".
  const std::string& algorithm() const { return alg_; }
  /// The public half as a JSON Web Key (kid, kty, alg, use and the numbers).
  nlohmann::json publicJwk() const;
  /// A compact JWS of `claims`. `header` is merged over {"alg", "typ", "kid"},
  /// so a test can forge any header it likes.
  std::string sign(const nlohmann::json& claims,
                   const nlohmann::json& header = nlohmann::json::object()) const;

 private:
  struct Impl;
  SigningKey(std::string kid, std::string alg, std::unique_ptr<Impl> impl);
  std::string kid_;
  std::string alg_;
  std::unique_ptr<Impl> impl_;
};

/// `n` random bytes from the system's secure source, as URL-safe base64 without fill.
std::string randomToken(size_t n);

}  // namespace ferroxsandbox

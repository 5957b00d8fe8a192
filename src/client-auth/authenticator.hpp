#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// A sign-in result, and the content of one token cache file.
struct Response {
  std::string RefreshToken;
  std::chrono::system_clock::time_point RefreshExpirationTime{};
  std::string AccessToken;
  std::chrono::system_clock::time_point TokenExpirationTime{};
  std::string IDToken;
  nlohmann::json Claims = nlohmann::json::object();
  std::vector<std::string> Scopes;

  /// Trades the refresh token for a new result at the given sign-in server,
  /// verifies it like a fresh sign-in (same nonce), stores it in the token
  /// cache and returns it. Errors: "no refresh token found", "refresh token
  /// expired" (within 10 seconds), the request's and the verification's.
  Result<Response> Refresh(const std::string& keycloakDomain, const std::string& realm,
                           const std::string& name, const std::string& clientID) const;
};

/// Supplies access tokens for calls of the organisation's directory services.
/// Implemented by the interactive Client and by ServiceAccountClient.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  /// Signs in (or reads the token cache) for `scopes` plus "openid".
  virtual Result<Response> Authenticate(std::vector<std::string> scopes) = 0;
};

/// The process-wide authenticator slot. It starts with the built-in interactive
/// client; the start-up hook may replace it with a service-account client.
Authenticator& Keycloak();
/// Replaces the slot's content.
void setKeycloak(std::unique_ptr<Authenticator> authenticator);

}  // namespace ferroxctl::clientauth

namespace ferroxctl::clientauth {

/// The start-up sign-in choice: with both a service-account user name and
/// password the slot receives a service-account client with default settings;
/// if either is empty the slot keeps the interactive client.
void chooseAuthenticator(const std::string& serviceAccountUsername,
                         const std::string& serviceAccountPassword);

}  // namespace ferroxctl::clientauth

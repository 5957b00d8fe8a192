#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class Clock;
class Console;
class Opener;
}  // namespace ferroxctl

namespace ferroxctl::clientauth {

/// What a sign-in prints to, reads the time from and opens the sign-in page
/// with: the run's own, handed in by the frame.
struct SignInIo {
  Console& console;
  Clock& clock;
  Opener& opener;
  /// Where the requests to the sign-in server are logged (-v).
  CallLog* calls = &noCallLog();
};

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
  /// `clock` tells the refresh token's expiry and checks the new tokens.
  Result<Response> Refresh(const std::string& keycloakDomain, const std::string& realm,
                           const std::string& name, const std::string& clientID,
                           Clock& clock) const;
};

/// Supplies access tokens for calls of the organisation's directory services.
/// Implemented by the interactive Client and by ServiceAccountClient.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  /// Signs in (or reads the token cache) for `scopes` plus "openid".
  virtual Result<Response> Authenticate(std::vector<std::string> scopes) = 0;
};

/// The process-wide authenticator slot, owned by the frame: the start-up hook
/// fills it through chooseAuthenticator. Until then it holds an authenticator
/// that fails every sign-in.
Authenticator& Keycloak();
/// Replaces the slot's content; null puts back the one that fails.
void setKeycloak(std::unique_ptr<Authenticator> authenticator);

}  // namespace ferroxctl::clientauth

namespace ferroxctl::clientauth {

/// The start-up sign-in choice: with both a service-account user name and
/// password the slot receives a service-account client with default settings
/// reading `io.clock`; if either is empty, the built-in interactive client,
/// which signs in through `io`.
void chooseAuthenticator(const std::string& serviceAccountUsername,
                         const std::string& serviceAccountPassword, SignInIo io);

}  // namespace ferroxctl::clientauth

#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client-auth/authenticator.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class Clock;
}

namespace ferroxctl::clientauth {

/// The realm's OpenID Connect endpoints.
struct Endpoints {
  std::string auth;   // the sign-in page
  std::string token;  // the token endpoint
  std::string certs;  // the published signing keys (JWKS)
};

/// What the common preparation of every sign-in yields.
struct Prepared {
  std::vector<std::string> scopes;  // the requested ones plus "openid"
  std::string cacheKey;
  Endpoints endpoints;
  bool plainHttp = false;  // only for an insecure client on the local machine
};

/// The common preparation: an empty address becomes the built-in sign-in
/// server, an empty realm "MORNA"; the address is forced to HTTPS (both are
/// stored back); "openid" is added to the scopes; the cache key is computed
/// for `name`; the endpoints are built. An address with "%" is refused.
Result<Prepared> prepareSignIn(std::string& keycloakDomain, std::string& realm,
                               const std::string& name, std::vector<std::string> scopes,
                               bool insecure);

/// Fetches the sign-in server's key set.
Result<nlohmann::json> fetchKeySet(const Prepared& prepared);

/// The token endpoint's answer.
struct TokenAnswer {
  std::string access_token;
  std::string id_token;
  std::string session_state;
  int64_t expires_in = 0;
  int64_t refresh_expires_in = 0;
  std::string refresh_token;
  std::string token_type;
  int64_t not_before_policy = 0;
  std::string scope;
  std::string error_description;
};
/// Decodes a token endpoint answer; errors describe what does not decode.
Result<TokenAnswer> decodeTokenAnswer(const std::string& body);

/// Checks that the verified claims carry `nonce` ("unexpected token format"
/// when the claim is not text, "invalid nonce" when it differs).
Result<void> checkNonce(const nlohmann::json& claims, const std::string& nonce);

/// Turns a token endpoint answer into a Response after verifying its ID token
/// against `keySet` and `nonce`.
Result<Response> processTokenAnswer(const TokenAnswer& answer, const nlohmann::json& keySet,
                                    const std::string& nonce,
                                    const std::vector<std::string>& scopes,
                                    std::chrono::system_clock::time_point now);

/// Response::Refresh with an explicit clock.
Result<Response> refreshResponse(const Response& previous, std::string keycloakDomain,
                                 std::string realm, const std::string& name,
                                 const std::string& clientID, Clock& clock);

}  // namespace ferroxctl::clientauth

#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-auth/authenticator.hpp"
#include "support/call_log.hpp"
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
  std::string issuer;      // the realm's address, the "iss" of its tokens
  bool plainHttp = false;  // only for an insecure client on the local machine
  /// Where the sign-in's requests are logged.
  CallLog* calls = &noCallLog();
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
  // Keycloak's own key: a standard server does not send it, and the refresh
  // token's lifetime is then unknown.
  std::optional<int64_t> refresh_expires_in;
  std::string refresh_token;
  std::string token_type;
  int64_t not_before_policy = 0;
  std::string scope;
  std::string error_description;
};
/// Decodes a token endpoint answer; errors describe what does not decode.
Result<TokenAnswer> decodeTokenAnswer(const std::string& body);

/// Copies the text members of the JSON object `doc` named in `fields` into
/// their strings, as the token answer's decoder does: an absent or null
/// member leaves its string alone, any other that is no text fails
/// "KEY is not a text".
Result<void> takeTexts(const nlohmann::json& doc,
                       std::initializer_list<std::pair<const char*, std::string*>> fields);

/// What a verified ID token must say about where it comes from and whom it is for.
struct IdTokenChecks {
  std::string issuer;    // "iss"
  std::string clientId;  // named by "aud"; the "azp" when there is one
  std::string nonce;     // "nonce"
};

/// Checks a verified ID token's claims: the nonce ("unexpected token format"
/// when the claim is not text, "invalid nonce" when it differs), then "iss"
/// ("invalid issuer"), "aud" ("invalid audience": it must name the client)
/// and "azp" ("invalid authorized party": the client, and required when
/// "aud" names anyone else as well).
Result<void> checkIdToken(const nlohmann::json& claims, const IdTokenChecks& checks);

/// Checks the ID token's "at_hash" against the access token that came with it
/// ("invalid at_hash"). A missing claim fails only when `required` (the
/// implicit flow, where the access token travels through the browser).
Result<void> checkAccessTokenHash(const nlohmann::json& claims, const std::string& idToken,
                                  const std::string& accessToken, bool required);

/// When an access token stops being usable: `expiresIn` seconds from `now`,
/// but never after the ID token's "exp" or the access token's own "exp" (when
/// it is a JWT), whatever the answer claims.
std::chrono::system_clock::time_point boundedExpiry(std::chrono::system_clock::time_point now,
                                                    int64_t expiresIn,
                                                    const nlohmann::json& idClaims,
                                                    const std::string& accessToken);

/// Turns a token endpoint answer into a Response after verifying its ID token
/// against `keySet` and `checks`.
Result<Response> processTokenAnswer(const TokenAnswer& answer, const nlohmann::json& keySet,
                                    const IdTokenChecks& checks,
                                    const std::vector<std::string>& scopes,
                                    std::chrono::system_clock::time_point now);

/// The texts of a sign-in answer that are shown to the operator, without
/// control characters (C0, DEL, C1, and the bidirectional overrides), so an
/// answer cannot move the cursor, recolour the terminal or reorder the line.
std::string shownText(std::string_view text);

/// Response::Refresh with an explicit clock; its requests are logged to `calls`.
Result<Response> refreshResponse(const Response& previous, std::string keycloakDomain,
                                 std::string realm, const std::string& name,
                                 const std::string& clientID, Clock& clock,
                                 CallLog& calls = noCallLog());

}  // namespace ferroxctl::clientauth

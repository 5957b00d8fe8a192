#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// URL-safe base64 of `bytes`, with or without the trailing "=" fill.
std::string base64UrlEncode(std::string_view bytes, bool pad);
/// Decodes URL-safe base64 with or without fill; nullopt on any other character.
std::optional<std::string> base64UrlDecode(std::string_view text);

/// Checks a signed JWT against a JSON Web Key Set and returns its claims.
/// The key is the one named by the header's "kid"; the header's "alg" must be
/// an asymmetric algorithm of that key's type, so a token can neither switch
/// off its signature ("none") nor turn the published key into an HMAC secret.
/// The time claims are checked against `now`; an "iat" in the future is
/// accepted, since clocks of the sign-in server and the workstation drift.
Result<nlohmann::json> VerifyToken(std::string_view token, const nlohmann::json& keySet,
                                   std::chrono::system_clock::time_point now);

/// The "at_hash" that `idToken` must carry for `accessToken` (OpenID Connect
/// Core 3.1.3.6): the left half of the digest of the access token, by the hash
/// of the ID token's signing algorithm, in URL-safe base64 without fill.
/// Errors: the ID token's header does not decode or names no known algorithm.
Result<std::string> AccessTokenHash(std::string_view idToken, std::string_view accessToken);

/// The "exp" claim of a JWT, read without checking its signature, or nullopt
/// when `token` is no JWT with a numeric "exp" (an opaque token). Only ever
/// used to shorten a lifetime, never to trust a token.
std::optional<double> UnverifiedExpiry(std::string_view token);

}  // namespace ferroxctl::clientauth

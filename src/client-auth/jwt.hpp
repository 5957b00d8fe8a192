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

}  // namespace ferroxctl::clientauth

#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ferroxsandbox {

// The simulated institution's own reading and writing of signed tokens, as a
// sign-in server and the services it protects do it: RS256 and ES256 over
// published JSON Web Keys. The tool's token checks are not used here, so the
// two must agree on the standard, not by sharing code.

/// URL-safe base64 of `bytes` without "=" fill (RFC 4648 section 5).
std::string base64Url(std::string_view bytes);

/// Decodes URL-safe base64, with or without fill; nullopt on any other character.
std::optional<std::string> fromBase64Url(std::string_view text);

/// The claims of the compact JWS `token` when it is signed by the key of
/// `keySet` that its header's "kid" names, with that key's algorithm (RS256 or
/// ES256), and `now` lies before its "exp" and not before its "nbf"; nullopt
/// otherwise.
std::optional<nlohmann::json> verifiedClaims(std::string_view token, const nlohmann::json& keySet,
                                             std::chrono::system_clock::time_point now);

/// The "kid" of a compact JWS's header, or "".
std::string keyIdOf(std::string_view token);

}  // namespace ferroxsandbox

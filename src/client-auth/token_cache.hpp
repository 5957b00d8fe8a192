#pragma once

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client-auth/authenticator.hpp"
#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// The cache file name for a sign-in: the CRC-32 (IEEE) of the compact JSON
/// {"KeycloakDomain","Realm","Name","Scopes"} as an unsigned decimal number.
std::string CacheKey(const std::string& keycloakDomain, const std::string& realm,
                     const std::string& name, const std::vector<std::string>& scopes);

/// "<home>/.config/morna/cli-auth".
Result<std::string> cacheDirectory();

/// A cache file's content: a Response with its JSON keys, times as RFC 3339
/// text (an unset time as "0001-01-01T00:00:00Z").
std::string responseToJson(const Response& response);
/// Reads a cache file's content back; errors describe what does not decode.
Result<Response> responseFromJson(const std::string& text);

/// RFC 3339 with fractional seconds, in UTC; an unset (epoch) time is the zero time.
std::string formatTime(std::chrono::system_clock::time_point t);
/// Parses RFC 3339 text with optional fraction and a zone; the zero time gives an unset time.
std::optional<std::chrono::system_clock::time_point> parseTime(const std::string& text);

/// A cached sign-in result, and whether it may be used as it is.
struct CacheEntry {
  Response response;
  /// The claim "exp" lies more than 10 seconds ahead of now, and so does the
  /// access token's expiration time when it is set.
  bool valid = false;
};

/// The entry stored under `key`, its validity judged at `now`. A missing,
/// unreadable or corrupt file, or one without a numeric "exp" claim, is no
/// entry. The file is read at every call, so a file another process replaced
/// or removed is seen at once; content equal to the last read of the same
/// file is not decoded again (the decoded entry is kept in memory only, and
/// dropped when the file cannot be read).
std::optional<CacheEntry> readCache(const std::string& key,
                                    std::chrono::system_clock::time_point now);
/// How many times readCache decoded a file's content in this process.
std::size_t cacheFileDecodes();

/// Stores `response` under `key`: the directory is created owner-only, the
/// file written owner-only and replaced atomically. A failed write is not
/// reported: the next run signs in again.
void storeCache(const std::string& key, const Response& response);

}  // namespace ferroxctl::clientauth

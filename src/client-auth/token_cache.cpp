#include "client-auth/token_cache.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "support/files.hpp"
#include "support/rfc3339.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using std::chrono::system_clock;

// A token that ends within this time already counts as expired, which leaves the caller time to
// use one that passes.
constexpr auto kValidityMargin = std::chrono::seconds(10);
constexpr char kZeroTime[] = "0001-01-01T00:00:00Z";

// A missing or null member reads as empty, which is how responseToJson's omitted tokens come back.
// A wrong type throws, and responseFromJson turns that into an error result.
std::string textMember(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(fmt::format("{} is not a text", key));
  return it->get<std::string>();
}

system_clock::time_point timeMember(const json& doc, const char* key) {
  auto text = textMember(doc, key);
  if (text.empty()) return {};
  auto t = parseTime(text);
  if (!t) throw std::invalid_argument(fmt::format("{} is not an RFC 3339 time", key));
  return *t;
}

}  // namespace

std::string CacheKey(const std::string& keycloakDomain, const std::string& realm,
                     const std::string& name, const std::vector<std::string>& scopes) {
  // Every service call asks for the key of the same sign-in: the last one
  // made on this thread answers while its parts are the same.
  struct Last {
    std::string keycloakDomain, realm, name;
    std::vector<std::string> scopes;
    std::string key;
  };
  thread_local Last last;
  if (!last.key.empty() && last.keycloakDomain == keycloakDomain && last.realm == realm &&
      last.name == name && last.scopes == scopes)
    return last.key;
  nlohmann::ordered_json record = {
      {"KeycloakDomain", keycloakDomain}, {"Realm", realm}, {"Name", name}, {"Scopes", scopes}};
  std::string text = record.dump();
  uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  last = {keycloakDomain, realm, name, scopes, std::to_string(static_cast<uint32_t>(crc))};
  return last.key;
}

Result<std::string> cacheDirectory() {
  auto home = homeDirectory();
  if (!home) return std::unexpected(home.error());
  return *home + "/.config/morna/cli-auth";
}

std::string formatTime(system_clock::time_point t) {
  // The epoch doubles as "unset", so a real time of exactly 1970-01-01T00:00:00Z is written as the
  // zero time as well.
  if (t == system_clock::time_point{}) return kZeroTime;
  return formatRfc3339(t);
}

std::optional<system_clock::time_point> parseTime(const std::string& s) {
  if (s == kZeroTime) return system_clock::time_point{};
  auto t = readRfc3339(s);
  if (!t) return std::nullopt;
  // Nanosecond time points cover about 1678 to 2262; clamp what lies outside.
  constexpr long long kLimit = 9'000'000'000LL;
  // A signed 64-bit count of nanoseconds ends near 9.22e9 seconds, so 9e9 leaves room for the
  // fraction. Earlier times become unset, while later ones are pulled back to about the year 2255.
  if (t->seconds <= -kLimit) return system_clock::time_point{};
  const long long secs = std::min<long long>(t->seconds, kLimit);
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(secs) + std::chrono::nanoseconds(t->nanoseconds)));
}

std::string responseToJson(const Response& r) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  if (!r.RefreshToken.empty()) doc["refresh_token"] = r.RefreshToken;
  doc["refresh_expiration_time"] = formatTime(r.RefreshExpirationTime);
  if (!r.AccessToken.empty()) doc["access_token"] = r.AccessToken;
  doc["expiration_time"] = formatTime(r.TokenExpirationTime);
  if (!r.IDToken.empty()) doc["id_token"] = r.IDToken;
  // Anything but an object is written as {}, because responseFromJson refuses other kinds of
  // claims.
  doc["claims"] = r.Claims.is_object() ? r.Claims : json::object();
  doc["scopes"] = r.Scopes;
  return doc.dump();
}

Result<Response> responseFromJson(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which is no object either,
  // so one check covers both cases.
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) return fail("not a JSON object");
  try {
    Response r;
    r.RefreshToken = textMember(doc, "refresh_token");
    r.RefreshExpirationTime = timeMember(doc, "refresh_expiration_time");
    r.AccessToken = textMember(doc, "access_token");
    r.TokenExpirationTime = timeMember(doc, "expiration_time");
    r.IDToken = textMember(doc, "id_token");
    if (auto it = doc.find("claims"); it != doc.end() && !it->is_null()) {
      if (!it->is_object()) return fail("claims is not an object");
      r.Claims = *it;
    }
    if (auto it = doc.find("scopes"); it != doc.end() && !it->is_null()) {
      if (!it->is_array()) return fail("scopes is not a list");
      for (const auto& s : *it) {
        if (!s.is_string()) return fail("scopes is not a list of texts");
        r.Scopes.push_back(s.get<std::string>());
      }
    }
    return r;
  } catch (const std::invalid_argument& e) {
    return fail("{}", e.what());
  }
}

// Far more than any sign-in result; a larger file is not one of ours.
constexpr std::size_t kMaxCacheFile = 1 << 20;

namespace {

// What a cache file's content decodes to: its Response and the claim "exp",
// or nothing when it is no entry.
struct DecodedEntry {
  Response response;
  double exp = 0;
};

std::optional<DecodedEntry> decodeEntry(const std::string& text) {
  auto response = responseFromJson(text);
  if (!response) return std::nullopt;
  auto exp = response->Claims.find("exp");
  if (exp == response->Claims.end() || !exp->is_number()) return std::nullopt;
  double seconds = exp->get<double>();
  return DecodedEntry{std::move(*response), seconds};
}

// Every service call reads its cache file, and the file rarely changes
// between two calls: the last content of each file is kept beside what it
// decoded to, in this process's memory only, and equal bytes are not decoded
// again. Whether the entry is still valid is judged afresh at every read.
struct LastDecoded {
  std::string bytes;
  std::optional<DecodedEntry> entry;
};

struct DecodedFiles {
  std::mutex mutex;
  std::map<std::string, LastDecoded> byPath;
  std::size_t decodes = 0;
};

DecodedFiles& decodedFiles() {
  static DecodedFiles files;
  return files;
}

}  // namespace

std::optional<CacheEntry> readCache(const std::string& key, system_clock::time_point now) {
  auto dir = cacheDirectory();
  if (!dir) return std::nullopt;
  // What a writer killed half-way left behind holds tokens: gone at the next use.
  removeStaleTemporaries(*dir, "", ".tmp-");
  const std::string path = *dir + "/" + key;
  auto text = readOwnFile(path, kMaxCacheFile);
  DecodedFiles& files = decodedFiles();
  std::lock_guard lock(files.mutex);
  if (!text) {
    // The tokens of a file that is gone (or no longer ours) leave memory too.
    files.byPath.erase(path);
    return std::nullopt;
  }
  auto [last, fresh] = files.byPath.try_emplace(path);
  if (fresh || last->second.bytes != *text) {
    last->second.entry = decodeEntry(*text);
    last->second.bytes = std::move(*text);
    ++files.decodes;
  }
  const std::optional<DecodedEntry>& entry = last->second.entry;
  if (!entry) return std::nullopt;
  double nowSeconds =
      std::chrono::duration<double>((now + kValidityMargin).time_since_epoch()).count();
  bool valid = nowSeconds < entry->exp;
  // The access token may end before the ID token whose claims are kept.
  if (entry->response.TokenExpirationTime != system_clock::time_point{})
    valid = valid && now + kValidityMargin < entry->response.TokenExpirationTime;
  return CacheEntry{entry->response, valid};
}

std::size_t cacheFileDecodes() {
  DecodedFiles& files = decodedFiles();
  std::lock_guard lock(files.mutex);
  return files.decodes;
}

void storeCache(const std::string& key, const Response& response) {
  auto dir = cacheDirectory();
  // The chmod also covers a directory that existed before with a wider mode. If it fails, no token
  // is written.
  if (!dir || !makeDirectories(*dir, 0700) || chmod(dir->c_str(), 0700) != 0) return;
  (void)writeFileAtomically(*dir + "/" + key, responseToJson(response), 0600);
}

}  // namespace ferroxctl::clientauth

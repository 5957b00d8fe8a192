#include "client-auth/token_cache.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "support/files.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using std::chrono::system_clock;

constexpr auto kValidityMargin = std::chrono::seconds(10);
constexpr char kZeroTime[] = "0001-01-01T00:00:00Z";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool digits(const std::string& s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  auto r = std::from_chars(s.data() + pos, s.data() + pos + n, out);
  return r.ec == std::errc() && r.ptr == s.data() + pos + n;
}

// mkdir -p with owner-only directories.
bool makeDirectories(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return chmod(dir.c_str(), 0700) == 0;
}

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
  nlohmann::ordered_json record = {
      {"KeycloakDomain", keycloakDomain}, {"Realm", realm}, {"Name", name}, {"Scopes", scopes}};
  std::string text = record.dump();
  uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return std::to_string(static_cast<uint32_t>(crc));
}

Result<std::string> cacheDirectory() {
  auto home = homeDirectory();
  if (!home) return std::unexpected(home.error());
  return *home + "/.config/morna/cli-auth";
}

std::string formatTime(system_clock::time_point t) {
  if (t == system_clock::time_point{}) return kZeroTime;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000;
  long long frac = ns - secs * 1000000000;
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  long long rem = secs - days * 86400;
  // civil from days (H. Hinnant)
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = static_cast<long long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, m, d, rem / 3600,
                                rem / 60 % 60, rem % 60);
  if (frac != 0) {
    std::string f = fmt::format("{:09}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "Z";
}

std::optional<system_clock::time_point> parseTime(const std::string& s) {
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  size_t pos = 19;
  long long nanos = 0;
  if (s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start || pos - start > 9) return std::nullopt;
    int frac = 0;
    digits(s, start, pos - start, frac);
    nanos = frac;
    for (size_t k = pos - start; k < 9; ++k) nanos *= 10;
  }
  long long offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else {
    int oh, om;
    if (pos + 6 != s.size() || (s[pos] != '+' && s[pos] != '-') || !digits(s, pos + 1, 2, oh) ||
        s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  }
  if (pos != s.size()) return std::nullopt;
  if (s == kZeroTime) return system_clock::time_point{};
  long long secs = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                   h * 3600LL + mi * 60LL + se - offset;
  // Nanosecond time points cover about 1678 to 2262; clamp what lies outside.
  constexpr long long kLimit = 9'000'000'000LL;
  if (secs <= -kLimit) return system_clock::time_point{};
  if (secs >= kLimit) secs = kLimit;
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos)));
}

std::string responseToJson(const Response& r) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  if (!r.RefreshToken.empty()) doc["refresh_token"] = r.RefreshToken;
  doc["refresh_expiration_time"] = formatTime(r.RefreshExpirationTime);
  if (!r.AccessToken.empty()) doc["access_token"] = r.AccessToken;
  doc["expiration_time"] = formatTime(r.TokenExpirationTime);
  if (!r.IDToken.empty()) doc["id_token"] = r.IDToken;
  doc["claims"] = r.Claims.is_object() ? r.Claims : json::object();
  doc["scopes"] = r.Scopes;
  return doc.dump();
}

Result<Response> responseFromJson(const std::string& text) {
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

std::optional<CacheEntry> readCache(const std::string& key, system_clock::time_point now) {
  auto dir = cacheDirectory();
  if (!dir) return std::nullopt;
  // What a writer killed half-way left behind holds tokens: gone at the next use.
  removeStaleTemporaries(*dir, "", ".tmp-");
  auto text = readOwnFile(*dir + "/" + key, kMaxCacheFile);
  if (!text) return std::nullopt;
  auto response = responseFromJson(*text);
  if (!response) return std::nullopt;
  auto exp = response->Claims.find("exp");
  if (exp == response->Claims.end() || !exp->is_number()) return std::nullopt;
  double nowSeconds =
      std::chrono::duration<double>((now + kValidityMargin).time_since_epoch()).count();
  bool valid = nowSeconds < exp->get<double>();
  return CacheEntry{std::move(*response), valid};
}

void storeCache(const std::string& key, const Response& response) {
  auto dir = cacheDirectory();
  if (!dir || !makeDirectories(*dir)) return;
  (void)writeFileAtomically(*dir + "/" + key, responseToJson(response), 0600);
}

}  // namespace ferroxctl::clientauth

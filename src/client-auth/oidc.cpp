/*
 * Turns the answers of an OpenID Connect server into a checked sign-in response, and renews one
 * with its refresh token. `prepareSignIn` fixes the address, scopes, endpoints and expected issuer
 * that later steps rely on; the token answer is then decoded, and `processTokenAnswer` verifies
 * the ID token's signature against the fetched key set before it looks at any claim. Lifetimes are
 * cut to the earliest end that the answer or the tokens give. `refreshResponse` runs this whole
 * path and stores the result only once every check has passed. Failures travel back as `Result`
 * errors.
 */
#include "client-auth/oidc.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client-auth/http.hpp"
#include "client-auth/jwt.hpp"
#include "client-auth/token_cache.hpp"
#include "support/clock.hpp"
#include "support/settings.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

// A refresh token with less than this left counts as expired, so it does not run out on the way to
// the server: one ending in 5 seconds is not sent.
constexpr auto kRefreshMargin = std::chrono::seconds(10);

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// The host of "http://host[:port][/...]".
bool namesLocalMachine(const std::string& address) {
  std::string rest = address.substr(std::string_view("http://").size());
  rest = rest.substr(0, rest.find('/'));
  // "localhost:80@elsewhere" names elsewhere.
  if (rest.empty() || rest.find('@') != std::string::npos) return false;
  // An IPv6 address has colons of its own, so a bracketed host ends at "]": "[::1]:8080" gives
  // "[::1]", "localhost:8080" gives "localhost". With no closing bracket, npos + 1 wraps to 0 and
  // the empty host is refused.
  std::string host =
      rest.front() == '[' ? rest.substr(0, rest.find(']') + 1) : rest.substr(0, rest.find(':'));
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// A missing or null key leaves `field` as it was, so defaults survive. A value of the wrong type
// throws, and the decoding functions below turn that into an error; 300.0 is refused where an
// integer is due.
template <typename T>
void take(const json& doc, const char* key, T& field) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) throw std::invalid_argument(fmt::format("{} is not a text", key));
  } else {
    if (!it->is_number_integer())
      throw std::invalid_argument(fmt::format("{} is not an integer", key));
  }
  field = it->get<T>();
}

// Sets the optional only when a value is there, so "not told" stays distinct from 0;
// `refreshExpiry` depends on that difference.
template <typename T>
void take(const json& doc, const char* key, std::optional<T>& field) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return;
  field.emplace();
  take(doc, key, *field);
}

}  // namespace

Result<Prepared> prepareSignIn(std::string& keycloakDomain, std::string& realm,
                               const std::string& name, std::vector<std::string> scopes,
                               bool insecure) {
  if (keycloakDomain.empty()) keycloakDomain = settings().keycloakDomain;
  if (realm.empty()) realm = "MORNA";
  Prepared p;
  if (insecure && startsWith(keycloakDomain, "http://")) {
    if (!namesLocalMachine(keycloakDomain))
      return fail("insecure (http) can only be used on localhost");
    p.plainHttp = true;
  } else if (!startsWith(keycloakDomain, "https://")) {
    if (startsWith(keycloakDomain, "http://"))
      keycloakDomain.erase(0, std::string_view("http://").size());
    keycloakDomain = "https://" + keycloakDomain;
  }
  // Without the "openid" scope a request is not an OpenID Connect one, and no ID token need come
  // back.
  if (std::find(scopes.begin(), scopes.end(), "openid") == scopes.end()) scopes.push_back("openid");
  // Computed after the address, realm and scopes have their final form, so different spellings of
  // one sign-in share a key, and before `scopes` is moved away.
  p.cacheKey = CacheKey(keycloakDomain, realm, name, scopes);
  p.scopes = std::move(scopes);
  // The address and realm go into a path pattern; "%" would make it ambiguous.
  if (keycloakDomain.find('%') != std::string::npos)
    return fail("invalid keycloakDomain cannot contain any % signs");
  std::string base = keycloakDomain + "/auth/realms/" + realm + "/protocol/openid-connect";
  p.endpoints = {base + "/auth", base + "/token", base + "/certs"};
  // `checkIdToken` compares this with the "iss" claim character by character.
  p.issuer = keycloakDomain + "/auth/realms/" + realm;
  return p;
}

Result<json> fetchKeySet(const Prepared& prepared) {
  HttpRequest request{.url = prepared.endpoints.certs, .allowPlainHttp = prepared.plainHttp};
  request.calls = prepared.calls;
  request.operation = "keys";
  auto reply = sendHttp(request);
  if (!reply) return std::unexpected(reply.error());
  // With exceptions off, a body that is no JSON gives a discarded value, which fails the object
  // test below like any other wrong shape.
  json keys = json::parse(reply->body, nullptr, false);
  if (!keys.is_object() || !keys.contains("keys") || !keys["keys"].is_array())
    return fail("failed to fetch keys from {}: status {}", prepared.endpoints.certs, reply->status);
  return keys;
}

// No field is required here: an answer holding only an error description decodes too, and
// `processTokenAnswer` reports it.
Result<TokenAnswer> decodeTokenAnswer(const std::string& body) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return fail("invalid JSON: {:.200}", body);
  if (!doc.is_object()) return fail("not a JSON object: {:.200}", body);
  TokenAnswer a;
  try {
    take(doc, "access_token", a.access_token);
    take(doc, "id_token", a.id_token);
    take(doc, "session_state", a.session_state);
    take(doc, "expires_in", a.expires_in);
    take(doc, "refresh_expires_in", a.refresh_expires_in);
    take(doc, "refresh_token", a.refresh_token);
    take(doc, "token_type", a.token_type);
    take(doc, "not-before-policy", a.not_before_policy);
    take(doc, "scope", a.scope);
    take(doc, "error_description", a.error_description);
  } catch (const std::invalid_argument& e) {
    return fail("{}", e.what());
  }
  return a;
}

// The fields are written one by one, so after an error those listed before the bad one already
// hold their new values.
Result<void> takeTexts(const json& doc,
                       std::initializer_list<std::pair<const char*, std::string*>> fields) {
  try {
    for (const auto& [key, field] : fields) take(doc, key, *field);
  } catch (const std::invalid_argument& e) {
    return fail("{}", e.what());
  }
  return {};
}

// Expects claims whose signature `VerifyToken` has checked; this function only decides whether the
// token was meant for this client and this sign-in.
Result<void> checkIdToken(const json& claims, const IdTokenChecks& checks) {
  auto nonce = claims.find("nonce");
  if (nonce == claims.end() || !nonce->is_string()) return fail("unexpected token format");
  if (nonce->get<std::string>() != checks.nonce) return fail("invalid nonce");
  // A missing claim reads as null, which equals no text and so fails the comparison.
  if (claims.value("iss", json()) != checks.issuer) return fail("invalid issuer");
  json aud = claims.value("aud", json());
  // "aud" may be one text or a list; "app" becomes ["app"] so that one search serves both.
  if (aud.is_string()) aud = json::array({aud});
  if (!aud.is_array() || std::find(aud.begin(), aud.end(), checks.clientId) == aud.end())
    return fail("invalid audience");
  auto azp = claims.find("azp");
  // With several audiences "azp" must be present, and wherever present it must name this client:
  // ["app", "api"] without "azp" is refused, "app" alone passes.
  if ((azp != claims.end() || aud.size() > 1) && (azp == claims.end() || *azp != checks.clientId))
    return fail("invalid authorized party");
  return {};
}

// Ties the access token to the signed ID token, so one from another answer is noticed. `required`
// decides only about a missing hash; one that is present must match either way.
Result<void> checkAccessTokenHash(const json& claims, const std::string& idToken,
                                  const std::string& accessToken, bool required) {
  auto given = claims.find("at_hash");
  if (given == claims.end()) {
    if (required) return fail("invalid at_hash");
    return {};
  }
  auto expected = AccessTokenHash(idToken, accessToken);
  if (!expected) return std::unexpected(expected.error());
  if (*given != *expected) return fail("invalid at_hash");
  return {};
}

// The earliest of three ends: the lifetime told by the answer, the ID token's "exp" and the access
// token's own "exp". At second 1000 with a lifetime of 300 and "exp" values of 1200 and 1250, the
// result is 1200.
std::chrono::system_clock::time_point boundedExpiry(std::chrono::system_clock::time_point now,
                                                    int64_t expiresIn, const json& idClaims,
                                                    const std::string& accessToken) {
  using std::chrono::seconds;
  // The nanosecond clock ends in 2262: keep every end well inside it.
  constexpr int64_t kTenYears = 10LL * 366 * 86400;
  // Clamped before the addition, since a huge count of seconds would overflow once converted to
  // the clock's finer unit.
  auto end = now + seconds(std::clamp<int64_t>(expiresIn, -kTenYears, kTenYears));
  auto noLaterThan = [&](double exp) {
    double limit =
        std::chrono::duration<double>((now + seconds(kTenYears)).time_since_epoch()).count();
    // Compared as doubles before the cast, because casting a double beyond the range of int64_t is
    // undefined. An "exp" past the limit can be ignored, as `end` is never later than that; a
    // negative one counts as 0.
    if (exp < limit)
      end = std::min(end, std::chrono::system_clock::time_point(
                              seconds(static_cast<int64_t>(std::floor(std::max(exp, 0.0))))));
  };
  if (auto exp = idClaims.find("exp"); exp != idClaims.end() && exp->is_number())
    noLaterThan(exp->get<double>());
  if (auto exp = UnverifiedExpiry(accessToken)) noLaterThan(*exp);
  return end;
}

namespace {

// When the refresh token ends: as the answer says (no later than its own
// "exp"), or by its own "exp" alone; unset when nothing tells, and the server
// decides at the next refresh.
std::chrono::system_clock::time_point refreshExpiry(std::chrono::system_clock::time_point now,
                                                    const TokenAnswer& answer) {
  if (answer.refresh_expires_in)
    return boundedExpiry(now, *answer.refresh_expires_in, json::object(), answer.refresh_token);
  // The largest lifetime is clamped to ten years, which leaves the token's own "exp" as the bound
  // whenever it is nearer.
  if (UnverifiedExpiry(answer.refresh_token))
    return boundedExpiry(now, std::numeric_limits<int64_t>::max(), json::object(),
                         answer.refresh_token);
  return {};
}

}  // namespace

// The order matters: a reported error comes first, as such an answer may carry no ID token, and
// the claims are judged only after the signature holds.
Result<Response> processTokenAnswer(const TokenAnswer& answer, const json& keySet,
                                    const IdTokenChecks& checks,
                                    const std::vector<std::string>& scopes,
                                    std::chrono::system_clock::time_point now) {
  if (!answer.error_description.empty())
    return fail("keycloak returned with an error: {}", shownText(answer.error_description));
  auto claims = VerifyToken(answer.id_token, keySet, now);
  if (!claims) return wrap(claims.error(), "failed parsing id-token: {}");
  if (auto c = checkIdToken(*claims, checks); !c) return std::unexpected(c.error());
  if (auto h = checkAccessTokenHash(*claims, answer.id_token, answer.access_token, false); !h)
    return std::unexpected(h.error());
  Response r;
  r.AccessToken = answer.access_token;
  // Reads the claims, so it must stay ahead of the move into `r.Claims`.
  r.TokenExpirationTime = boundedExpiry(now, answer.expires_in, *claims, answer.access_token);
  r.RefreshToken = answer.refresh_token;
  r.RefreshExpirationTime = refreshExpiry(now, answer);
  r.IDToken = answer.id_token;
  r.Claims = std::move(*claims);
  r.Scopes = scopes;
  return r;
}

// Makes text from the server fit to print: control characters, line breaks included, and
// characters that reorder the display are dropped, all other bytes are copied unchanged.
std::string shownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Past the end this gives 0, which lies in none of the ranges below, so a sequence cut short
    // is copied and never read beyond the text.
    auto next = [&](size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (c < 0x20 || c == 0x7f) continue;
    if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {  // U+0080..U+009F
      ++i;
      continue;
    }
    // U+202A..U+202E and U+2066..U+2069: embeddings, overrides, isolates.
    if (c == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) ||
                      (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9))) {
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The address and realm are taken by value because `prepareSignIn` rewrites them. Any failure
// returns before the cache is touched, so the entry stored earlier stays.
Result<Response> refreshResponse(const Response& previous, std::string keycloakDomain,
                                 std::string realm, const std::string& name,
                                 const std::string& clientID, Clock& clock, CallLog& calls) {
  if (previous.RefreshToken.empty()) return fail("no refresh token found");
  // An unset time means the server did not tell; it will judge the token itself.
  if (previous.RefreshExpirationTime != std::chrono::system_clock::time_point{} &&
      clock.now() + kRefreshMargin > previous.RefreshExpirationTime)
    return fail("refresh token expired");
  auto prepared = prepareSignIn(keycloakDomain, realm, name, previous.Scopes, false);
  if (!prepared) return std::unexpected(prepared.error());
  prepared->calls = &calls;
  std::vector<std::pair<std::string, std::string>> form = {
      {"grant_type", "refresh_token"}, {"refresh_token", previous.RefreshToken}};
  if (!clientID.empty()) form.emplace_back("client_id", clientID);
  HttpRequest request{"POST", prepared->endpoints.token, "application/x-www-form-urlencoded",
                      formEncode(form)};
  request.calls = &calls;
  request.operation = "refresh";
  auto reply = sendHttp(request);
  if (!reply) return wrap(reply.error(), "refresh request failed: {}");
  auto answer = decodeTokenAnswer(reply->body);
  if (!answer) return std::unexpected(answer.error());
  auto keySet = fetchKeySet(*prepared);
  if (!keySet) return std::unexpected(keySet.error());
  // The renewed ID token is held to the nonce of the sign-in it continues, so a response stored
  // without one cannot be refreshed.
  auto nonce = previous.Claims.find("nonce");
  if (nonce == previous.Claims.end() || !nonce->is_string()) return fail("unexpected token format");
  IdTokenChecks checks{prepared->issuer, clientID.empty() ? name : clientID,
                       nonce->get<std::string>()};
  // The clock is read again, so the new lifetimes count from after the two requests, not from the
  // start of the refresh.
  auto result = processTokenAnswer(*answer, *keySet, checks, previous.Scopes, clock.now());
  if (!result) return result;
  storeCache(CacheKey(keycloakDomain, realm, name, previous.Scopes), *result);
  return result;
}

}  // namespace ferroxctl::clientauth

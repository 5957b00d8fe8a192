#include "client-auth/oidc.hpp"

#include <algorithm>

#include "client-auth/http.hpp"
#include "client-auth/jwt.hpp"
#include "client-auth/token_cache.hpp"
#include "support/clock.hpp"
#include "support/settings.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

constexpr auto kRefreshMargin = std::chrono::seconds(10);

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// The host of "http://host[:port][/...]".
bool namesLocalMachine(const std::string& address) {
  std::string rest = address.substr(std::string_view("http://").size());
  rest = rest.substr(0, rest.find('/'));
  // "localhost:80@elsewhere" names elsewhere.
  if (rest.empty() || rest.find('@') != std::string::npos) return false;
  std::string host =
      rest.front() == '[' ? rest.substr(0, rest.find(']') + 1) : rest.substr(0, rest.find(':'));
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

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
  if (std::find(scopes.begin(), scopes.end(), "openid") == scopes.end()) scopes.push_back("openid");
  p.cacheKey = CacheKey(keycloakDomain, realm, name, scopes);
  p.scopes = std::move(scopes);
  // The address and realm go into a path pattern; "%" would make it ambiguous.
  if (keycloakDomain.find('%') != std::string::npos)
    return fail("invalid keycloakDomain cannot contain any % signs");
  std::string base = keycloakDomain + "/auth/realms/" + realm + "/protocol/openid-connect";
  p.endpoints = {base + "/auth", base + "/token", base + "/certs"};
  return p;
}

Result<json> fetchKeySet(const Prepared& prepared) {
  HttpRequest request{.url = prepared.endpoints.certs, .allowPlainHttp = prepared.plainHttp};
  auto reply = sendHttp(request);
  if (!reply) return std::unexpected(reply.error());
  json keys = json::parse(reply->body, nullptr, false);
  if (!keys.is_object() || !keys.contains("keys") || !keys["keys"].is_array())
    return fail("failed to fetch keys from {}: status {}", prepared.endpoints.certs, reply->status);
  return keys;
}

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

Result<void> checkNonce(const json& claims, const std::string& nonce) {
  auto it = claims.find("nonce");
  if (it == claims.end() || !it->is_string()) return fail("unexpected token format");
  if (it->get<std::string>() != nonce) return fail("invalid nonce");
  return {};
}

Result<Response> processTokenAnswer(const TokenAnswer& answer, const json& keySet,
                                    const std::string& nonce,
                                    const std::vector<std::string>& scopes,
                                    std::chrono::system_clock::time_point now) {
  if (!answer.error_description.empty())
    return fail("keycloak returned with an error: {}", answer.error_description);
  auto claims = VerifyToken(answer.id_token, keySet, now);
  if (!claims) return wrap(claims.error(), "failed parsing id-token: {}");
  if (auto n = checkNonce(*claims, nonce); !n) return std::unexpected(n.error());
  Response r;
  r.AccessToken = answer.access_token;
  r.TokenExpirationTime = now + std::chrono::seconds(answer.expires_in);
  r.RefreshToken = answer.refresh_token;
  r.RefreshExpirationTime = now + std::chrono::seconds(answer.refresh_expires_in);
  r.IDToken = answer.id_token;
  r.Claims = std::move(*claims);
  r.Scopes = scopes;
  return r;
}

Result<Response> refreshResponse(const Response& previous, std::string keycloakDomain,
                                 std::string realm, const std::string& name,
                                 const std::string& clientID, Clock& clock) {
  if (previous.RefreshToken.empty()) return fail("no refresh token found");
  if (clock.now() + kRefreshMargin > previous.RefreshExpirationTime)
    return fail("refresh token expired");
  auto prepared = prepareSignIn(keycloakDomain, realm, name, previous.Scopes, false);
  if (!prepared) return std::unexpected(prepared.error());
  std::vector<std::pair<std::string, std::string>> form = {
      {"grant_type", "refresh_token"}, {"refresh_token", previous.RefreshToken}};
  if (!clientID.empty()) form.emplace_back("client_id", clientID);
  auto reply = sendHttp(
      {"POST", prepared->endpoints.token, "application/x-www-form-urlencoded", formEncode(form)});
  if (!reply) return wrap(reply.error(), "refresh request failed: {}");
  auto answer = decodeTokenAnswer(reply->body);
  if (!answer) return std::unexpected(answer.error());
  auto keySet = fetchKeySet(*prepared);
  if (!keySet) return std::unexpected(keySet.error());
  auto nonce = previous.Claims.find("nonce");
  if (nonce == previous.Claims.end() || !nonce->is_string()) return fail("unexpected token format");
  auto result =
      processTokenAnswer(*answer, *keySet, nonce->get<std::string>(), previous.Scopes, clock.now());
  if (!result) return result;
  storeCache(CacheKey(keycloakDomain, realm, name, previous.Scopes), *result);
  return result;
}

}  // namespace ferroxctl::clientauth

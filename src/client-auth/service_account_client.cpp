/*
 * Signs a service account in with the client-credentials grant and yields a verified access token.
 * A valid cache entry ends the call early; otherwise the key set is fetched, the token requested
 * and decoded, its claims verified, and the result cached for the next call.
 */
#include "client-auth/service_account_client.hpp"

#include "client-auth/http.hpp"
#include "client-auth/jwt.hpp"
#include "client-auth/oidc.hpp"
#include "client-auth/token_cache.hpp"
#include "support/clock.hpp"
#include "support/text.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

// The token fields of the answer, read with the cache file's keys; every
// other key of the answer is ignored.
Result<Response> decodeAnswer(const std::string& body) {
  // With exceptions turned off, malformed text gives a discarded value, which the next line turns
  // into an error.
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return fail("invalid character in JSON: {:.200}", body);
  if (!doc.is_object()) return fail("cannot decode {:.200} into a token response", body);
  Response r;
  auto taken = takeTexts(doc, {{"access_token", &r.AccessToken},
                               {"refresh_token", &r.RefreshToken},
                               {"id_token", &r.IDToken}});
  if (!taken) return std::unexpected(taken.error());
  return r;
}

}  // namespace

Result<Response> ServiceAccountClient::Authenticate(std::vector<std::string> scopes) {
  auto prepared = prepareSignIn(KeycloakDomain, Realm, Username, std::move(scopes), Insecure);
  if (!prepared) return std::unexpected(prepared.error());
  // Set before fetchKeySet, which logs through it; the token request gets the same log further
  // down.
  prepared->calls = calls;
  Clock& c = clock;
  if (auto cached = readCache(prepared->cacheKey, c.now()); cached && cached->valid)
    return std::move(cached->response);

  auto keySet = fetchKeySet(*prepared);
  if (!keySet) return std::unexpected(keySet.error());
  std::string scope = join(prepared->scopes, " ");
  HttpRequest request{"POST",
                      prepared->endpoints.token,
                      "application/x-www-form-urlencoded",
                      formEncode({{"grant_type", "client_credentials"}, {"scope", scope}}),
                      true,
                      Username,
                      Password,
                      prepared->plainHttp};
  request.calls = calls;
  request.operation = "token";
  // Tells a reply that broke off from a request that got none, so each has its own error text.
  bool answerStarted = false;
  auto reply = sendHttp(request, &answerStarted);
  if (!reply && answerStarted)
    return wrap(reply.error(), "error reading response for service account\n {}");
  if (!reply) return wrap(reply.error(), "error requesting token for service account\n {}");
  auto response = decodeAnswer(reply->body);
  if (!response)
    return wrap(response.error(), "error unmarshaling response for service account\n {}");
  // An error answer is a JSON object too and decodes without complaint; the missing token gives it
  // away, and the body carries the server's reason.
  if (response->AccessToken.empty())
    return fail("unexpected response from keycloak: {}", reply->body);
  auto claims = VerifyToken(response->AccessToken, *keySet, c.now());
  if (!claims) return std::unexpected(claims.error());
  response->Claims = std::move(*claims);
  // Reached only after verification, so a rejected token never enters the cache.
  storeCache(prepared->cacheKey, *response);
  return response;
}

}  // namespace ferroxctl::clientauth

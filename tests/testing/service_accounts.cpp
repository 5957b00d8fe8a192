/*
 * Gets a test from a sandbox's state directory to an access token in two steps: one reads the
 * service account from the seeded JSON file, the other posts that account to the realm's token
 * endpoint. Both report failure through the Result, passing on the error of the file read or the
 * HTTP call.
 */
#include "testing/service_accounts.hpp"

#include <nlohmann/json.hpp>

#include "client-auth/http.hpp"
#include "support/files.hpp"

namespace ferroxtest {

namespace clientauth = ferroxctl::clientauth;
using json = nlohmann::json;

ferroxctl::Result<ferroxsandbox::ServiceAccount> seededServiceAccount(const std::string& stateDir) {
  auto text = ferroxctl::readFile(stateDir + "/signin/service-account.json");
  if (!text) return std::unexpected(text.error());
  // A parse failure gives a discarded value instead of an exception, and as that is not an object,
  // the check below covers it too.
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("username") || !doc.contains("password"))
    return ferroxctl::fail("{}/signin/service-account.json is not a service account", stateDir);
  return ferroxsandbox::ServiceAccount{doc["username"].get<std::string>(),
                                       doc["password"].get<std::string>()};
}

ferroxctl::Result<std::string> requestAccessToken(const std::string& keycloakDomain,
                                                  const std::string& realm,
                                                  const ferroxsandbox::ServiceAccount& account) {
  clientauth::HttpRequest request{
      "POST",
      keycloakDomain + "/auth/realms/" + realm + "/protocol/openid-connect/token",
      "application/x-www-form-urlencoded",
      clientauth::formEncode({{"grant_type", "client_credentials"}}),
      true,
      account.username,
      account.password};
  auto reply = clientauth::sendHttp(request);
  if (!reply) return std::unexpected(reply.error());
  json doc = json::parse(reply->body, nullptr, false);
  // Judges the reply by its body and not by its status: {"error":"invalid_client"} has no
  // access_token, so it fails here with that body in the message.
  if (!doc.is_object() || !doc.contains("access_token") || !doc["access_token"].is_string())
    return ferroxctl::fail("no access token from the sign-in server: {}", reply->body);
  return doc["access_token"].get<std::string>();
}

}  // namespace ferroxtest

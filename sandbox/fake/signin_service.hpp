#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fake/service.hpp"
#include "support/error.hpp"

namespace ferroxsandbox {

/// A confidential client of the sign-in server that signs in with the
/// client-credentials grant (HTTP Basic with these two values).
struct ServiceAccount {
  std::string username;
  std::string password;
};

/// The organisation's Keycloak, simulated: HTTPS on 127.0.0.1 with the sandbox
/// certificate, the realm endpoints ".../auth/realms/<realm>/protocol/
/// openid-connect/{auth,token,certs}", the tool's public client
/// "rud-apps-ferroxctl" (implicit flow and code flow with PKCE, refresh) and a
/// seeded service account (client credentials). Its sign-in page signs the
/// sandbox operator in at once, as a browser with a live session would.
/// Tokens are RS256 JWTs signed with keys generated at start.
///
/// A sandbox started by sandbox/ctl writes the service account to
/// STATE/signin/service-account.json ({"username", "password"}, mode 0600);
/// see seededServiceAccount().
class SigninService : public FakeService {
 public:
  struct Options {
    int port = 0;  // 0: any free port
    std::string realm = "MORNA";
    std::chrono::seconds accessTokenLifetime{300};
    std::chrono::seconds refreshTokenLifetime{1800};
    bool writeStateFiles = true;  // false for a test's private instance
    /// Merged over the claims of every ID token it issues (a null removes the
    /// claim), so a test can play a server that names another issuer,
    /// audience or authorized party, or leaves out the access token's hash.
    nlohmann::json idTokenClaims = nlohmann::json::object();
  };

  SigninService();
  explicit SigninService(Options options);
  ~SigninService() override;

  std::string name() const override { return "signin"; }
  /// Returns {"keycloakDomain": "https://127.0.0.1:<port>"}.
  ferroxctl::Result<nlohmann::json> start(const SandboxContext& ctx) override;
  void stop() override;

  /// True when `token` is an unexpired access token signed by this server
  /// (any of its keys, current or rotated out) for its realm. Thread-safe; the
  /// simulated People and Resources services call it on every request.
  bool verifyAccessToken(std::string_view token) const;

  /// "https://127.0.0.1:<port>" once started.
  std::string address() const;
  const std::string& realm() const;
  /// The seeded service account (its password is generated at construction).
  const ServiceAccount& serviceAccount() const;
  /// Adds another service account (tests of several accounts on one server).
  void addServiceAccount(ServiceAccount account);
  /// The client id of the tool's built-in interactive client.
  static constexpr std::string_view kInteractiveClient = "rud-apps-ferroxctl";

  /// Starts signing with a new key. The key set publishes it from now on, so a
  /// client that fetched the key set earlier does not know it (key rotation).
  void rotateSigningKey();
  /// Number of HTTP requests answered so far.
  int requestCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferroxsandbox

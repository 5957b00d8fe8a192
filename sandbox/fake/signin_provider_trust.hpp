#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ferroxsandbox {

/// How the simulated People and Resources services trust the sandbox's
/// certified OpenID provider (sandbox/oidc): an access token is good when it
/// is a JWT signed by a key of the provider's published key set, issued by it
/// for the services' audience "account", and not expired. The key set is
/// fetched when first needed, again when a token names a key it does not hold
/// (the provider rotated its keys), and when it is 10 seconds old (so a
/// retired key stops being trusted), but at most once a second.
class ProviderTrust {
 public:
  /// `providerFile` is the provider's provider.json ({"keycloakDomain",
  /// "issuer"}), read when first needed, since the provider may start later;
  /// `caFile` the CA its certificate is issued by. `now` tells the time the
  /// intervals are measured on (a test hands in one it moves itself).
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  ProviderTrust(std::string providerFile, std::string caFile,
                Now now = std::chrono::steady_clock::now);
  ~ProviderTrust();

  /// Thread-safe; false while the provider is not (yet) there.
  bool verifyAccessToken(std::string_view token) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferroxsandbox

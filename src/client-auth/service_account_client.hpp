#pragma once

#include <string>
#include <vector>

#include "client-auth/authenticator.hpp"

namespace ferroxctl {
class Clock;
}

namespace ferroxctl::clientauth {

/// Unattended sign-in with a service account of the sign-in server (the
/// client-credentials grant), sharing the token cache of the interactive client.
struct ServiceAccountClient : Authenticator {
  explicit ServiceAccountClient(Clock& clock) : clock(clock) {}

  std::string Username;
  std::string Password;
  std::string KeycloakDomain;  // empty: the built-in sign-in server
  std::string Realm;           // empty: "MORNA"
  bool Insecure = false;

  /// Tells whether a cached token is still valid and checks new ones.
  Clock& clock;
  /// Where the requests to the sign-in server are logged.
  CallLog* calls = &noCallLog();

  /// A valid cached token, else a new one; an expired entry is not refreshed.
  Result<Response> Authenticate(std::vector<std::string> scopes) override;
};

}  // namespace ferroxctl::clientauth

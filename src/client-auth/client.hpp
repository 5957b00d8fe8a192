#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "client-auth/authenticator.hpp"

namespace ferroxctl::clientauth {

/// The interactive sign-in client: opens the sign-in page in the operator's
/// browser, receives the result on a local callback server, verifies it and
/// keeps it in the token cache.
struct Client : Authenticator {
  explicit Client(SignInIo io) : io(io) {}

  int Flow = 0;  // 0: implicit flow; 1: code flow with proof key
  std::string Name;
  std::vector<int> Ports;
  std::string KeycloakDomain;  // empty: the built-in sign-in server
  std::string Realm;           // empty: "MORNA"
  bool DisableDialog = false;
  bool Insecure = false;

  /// What the sign-in prints to, reads the time from and opens the page with.
  SignInIo io;
  /// How long the browser has to deliver the result.
  std::chrono::milliseconds authorizationTimeout = std::chrono::seconds(180);

  /// A valid cached result, a refreshed one, or a new sign-in through the browser.
  Result<Response> Authenticate(std::vector<std::string> scopes) override;
};

/// The program's built-in client, signing in through `io`.
Client BuiltInClient(SignInIo io);

}  // namespace ferroxctl::clientauth

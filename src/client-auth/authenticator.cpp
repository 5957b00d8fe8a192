/*
 * Holds the process's one authenticator, starting with the built-in client until setKeycloak()
 * replaces it.
 */
#include "client-auth/authenticator.hpp"

#include "client-auth/client.hpp"
#include "client-auth/service_account_client.hpp"

namespace ferroxctl::clientauth {
namespace {

std::unique_ptr<Authenticator>& slot() {
  static std::unique_ptr<Authenticator> s = std::make_unique<Client>(BuiltInClient());
  return s;
}

}  // namespace

// The reference dies with the next setKeycloak(), which destroys the old authenticator. Nothing
// here locks the slot.
Authenticator& Keycloak() { return *slot(); }
void setKeycloak(std::unique_ptr<Authenticator> authenticator) {
  slot() = std::move(authenticator);
}

void chooseAuthenticator(const std::string& serviceAccountUsername,
                         const std::string& serviceAccountPassword) {
  // One missing value leaves the current authenticator in place.
  if (serviceAccountUsername.empty() || serviceAccountPassword.empty()) return;
  auto account = std::make_unique<ServiceAccountClient>();
  account->Username = serviceAccountUsername;
  account->Password = serviceAccountPassword;
  setKeycloak(std::move(account));
}

}  // namespace ferroxctl::clientauth

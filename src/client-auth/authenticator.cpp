#include "client-auth/authenticator.hpp"

#include "client-auth/client.hpp"
#include "client-auth/service_account_client.hpp"

namespace ferroxctl::clientauth {
namespace {

// Sign-in before the start-up chose how is a fault of the program.
struct NotChosen : Authenticator {
  Result<Response> Authenticate(std::vector<std::string>) override {
    return fail("no sign-in method has been chosen");
  }
};

std::unique_ptr<Authenticator>& slot() {
  static std::unique_ptr<Authenticator> s = std::make_unique<NotChosen>();
  return s;
}

}  // namespace

Authenticator& Keycloak() { return *slot(); }
void setKeycloak(std::unique_ptr<Authenticator> authenticator) {
  slot() = authenticator ? std::move(authenticator) : std::make_unique<NotChosen>();
}

void chooseAuthenticator(const std::string& serviceAccountUsername,
                         const std::string& serviceAccountPassword, SignInIo io) {
  if (serviceAccountUsername.empty() || serviceAccountPassword.empty())
    return setKeycloak(std::make_unique<Client>(BuiltInClient(io)));
  auto account = std::make_unique<ServiceAccountClient>(io.clock);
  account->Username = serviceAccountUsername;
  account->Password = serviceAccountPassword;
  account->calls = io.calls;
  setKeycloak(std::move(account));
}

}  // namespace ferroxctl::clientauth

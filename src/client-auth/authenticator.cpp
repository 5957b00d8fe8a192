#include "client-auth/authenticator.hpp"

namespace ferroxctl::clientauth {
namespace {

// Stands in the slot until the interactive client is wired in.
class NoSignIn : public Authenticator {
 public:
  Result<Response> Authenticate(std::vector<std::string>) override {
    return fail("interactive sign-in is not built yet");
  }
};

std::unique_ptr<Authenticator>& slot() {
  static std::unique_ptr<Authenticator> s = std::make_unique<NoSignIn>();
  return s;
}

}  // namespace

Authenticator& Keycloak() { return *slot(); }
void setKeycloak(std::unique_ptr<Authenticator> authenticator) { slot() = std::move(authenticator); }

}  // namespace ferroxctl::clientauth

namespace ferroxctl::clientauth {

// Replaced by the service-account client once it exists.
void chooseAuthenticator(const std::string&, const std::string&) {}

}  // namespace ferroxctl::clientauth

/*
 * Prepares the process-wide state that gRPC tests depend on: settings that trust the sandbox CA,
 * and an authenticator slot that answers with a fixed token. Call signInWith before making calls
 * with slotContexts, since both work through the same slot.
 */
#include "testing/grpc_testing.hpp"

#include "client-auth/authenticated_context.hpp"
#include "client-auth/authenticator.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "testing/process.hpp"

namespace ferroxtest {
namespace {

class FixedToken : public ferroxctl::clientauth::Authenticator {
 public:
  // The token is returned whatever strings Authenticate is given, and no call fails.
  explicit FixedToken(std::string token) : token_(std::move(token)) {}
  ferroxctl::Result<ferroxctl::clientauth::Response> Authenticate(
      std::vector<std::string>) override {
    ferroxctl::clientauth::Response r;
    r.AccessToken = token_;
    return r;
  }

 private:
  std::string token_;
};

}  // namespace

ferroxsandbox::SandboxContext trustSandboxPki() {
  auto ctx = ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE"));
  auto s = ferroxctl::Settings::builtIn();
  // Starts from the built-in settings, so settings made earlier are replaced, not extended.
  s.extraRootCAFile = ctx.caCertFile;
  ferroxctl::setSettings(s);
  return ctx;
}

void signInWith(const std::string& accessToken) {
  ferroxctl::clientauth::setKeycloak(std::make_unique<FixedToken>(accessToken));
}

ferroxctl::CallContexts slotContexts() {
  return ferroxctl::AuthenticatedContexts(ferroxctl::systemConsole());
}

}  // namespace ferroxtest

#pragma once

#include <string>

#include "fake/service.hpp"

namespace ferroxtest {

/// The PKI of the shared test sandbox, with its CA trusted through the
/// process's settings (as the sandbox build does), for private service
/// instances that a test starts itself.
ferroxsandbox::SandboxContext trustSandboxPki();

/// Puts an authenticator into the process-wide slot that answers every
/// sign-in with `accessToken`, so AuthenticatedContext() carries it.
void signInWith(const std::string& accessToken);

}  // namespace ferroxtest

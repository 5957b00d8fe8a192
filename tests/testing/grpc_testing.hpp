#pragma once

#include <string>

#include "fake/service.hpp"
#include "manager/call_context.hpp"

namespace ferroxtest {

/// The PKI of the shared test sandbox, with its CA trusted through the
/// process's settings (as the sandbox build does), for private service
/// instances that a test starts itself.
ferroxsandbox::SandboxContext trustSandboxPki();

/// Puts an authenticator into the process-wide slot that answers every
/// sign-in with `accessToken`, so AuthenticatedContext() carries it.
void signInWith(const std::string& accessToken);

/// Call contexts signed in through the process-wide slot, as the factories
/// hand them to the People managers; a failed sign-in is told on the
/// process's console.
ferroxctl::CallContexts slotContexts();

}  // namespace ferroxtest

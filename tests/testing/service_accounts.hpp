#pragma once

#include <string>

#include "fake/signin_service.hpp"
#include "support/error.hpp"

namespace ferroxtest {

/// The seeded service account of the sandbox whose state directory is `stateDir`.
ferroxctl::Result<ferroxsandbox::ServiceAccount> seededServiceAccount(const std::string& stateDir);

/// A fresh access token for `account` from the sign-in server at `keycloakDomain`
/// (client-credentials grant), for tests that call protected services directly.
/// Uses the process's settings for TLS trust (extraRootCAFile).
ferroxctl::Result<std::string> requestAccessToken(const std::string& keycloakDomain,
                                                  const std::string& realm,
                                                  const ferroxsandbox::ServiceAccount& account);

}  // namespace ferroxtest

#pragma once

#include <memory>

#include "fake/directory_admin.hpp"
#include "fake/ferroxapi_service.hpp"
#include "manager/directory.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/iam_stand_in.hpp"

namespace ferroxctl {
class KelUserManager;
}

namespace ferroxtest {

/// The private directory as the sandbox services see it.
ferroxsandbox::DirectoryInstance directoryOf(const PrivateSlapd& slapd);

/// Makes `service` carry its finished requests out in `directory`.
void carryOutIn(ferroxsandbox::FerroxapiService& service,
                const ferroxsandbox::DirectoryInstance& directory);

/// An account manager on the IAM stand-in, the (started) provisioning
/// service and `ad` (the directory connection; throws when absent).
std::unique_ptr<ferroxctl::KelUserManager> accountManager(
    IamStandIn& iam, ferroxsandbox::FerroxapiService& ferrox,
    std::unique_ptr<ferroxctl::DirectoryConnection> ad, ferroxctl::FerroxWait wait);

}  // namespace ferroxtest

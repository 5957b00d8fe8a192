#pragma once

#include <memory>

namespace morna::ferroxapi {
class Ferroxapi;
}

namespace ferroxctl {

class KelUserManager;
class KelGroupManager;
class DistributionListManager;
class ContactManager;
class GroupManager;
class UserManager;
class ResourceManager;
class FerroxapiClient;

// Each factory builds a new manager with its own connections from the
// configuration keys and options. On failure it prints its fixed message and
// ends the process with status 1, so it never returns a failure.

/// From keys iamUsername, iamPassword, adUsername, adPassword.
std::unique_ptr<KelUserManager> getKelUserManager();
/// From keys adUsername, adPassword, iamUsername, iamPassword.
std::unique_ptr<KelGroupManager> getKelGroupManager();
/// From keys adUsername, adPassword, iamUsername, iamPassword.
std::unique_ptr<DistributionListManager> getDistributionListManager();
/// From keys adUsername, adPassword and the option doNotBlockOnFerrox.
std::unique_ptr<ContactManager> getContactManager();
/// From the option peopleAddress.
std::unique_ptr<GroupManager> getGroupManager();
/// From the option peopleAddress.
std::unique_ptr<UserManager> getUserManager();
/// From the options resourcesAddress and tagsConfigFile.
std::unique_ptr<ResourceManager> getResourceManager();
/// A provisioning client on a plaintext channel to the option address, for the
/// guest commands (the managers dial the built-in provisioning address).
std::unique_ptr<FerroxapiClient> getFerroxClient();

}  // namespace ferroxctl

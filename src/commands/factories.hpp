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
struct CommandContext;

// Each factory builds a new manager with its own connections from the
// configuration keys and options; the manager writes to the context's console
// and pauses on its clock. On failure the factory prints its fixed message
// there and ends the process with status 1, so it never returns a failure.

/// From keys iamUsername, iamPassword, adUsername, adPassword.
std::unique_ptr<KelUserManager> getKelUserManager(const CommandContext& ctx);
/// From keys adUsername, adPassword, iamUsername, iamPassword.
std::unique_ptr<KelGroupManager> getKelGroupManager(const CommandContext& ctx);
/// From keys adUsername, adPassword, iamUsername, iamPassword.
std::unique_ptr<DistributionListManager> getDistributionListManager(const CommandContext& ctx);
/// From keys adUsername, adPassword and the option doNotBlockOnFerrox.
std::unique_ptr<ContactManager> getContactManager(const CommandContext& ctx);
/// From the option peopleAddress.
std::unique_ptr<GroupManager> getGroupManager(const CommandContext& ctx);
/// From the option peopleAddress.
std::unique_ptr<UserManager> getUserManager(const CommandContext& ctx);
/// From the options resourcesAddress and tagsConfigFile.
std::unique_ptr<ResourceManager> getResourceManager(const CommandContext& ctx);
/// A provisioning client on a plaintext channel to the option address, for the
/// guest commands (the managers dial the built-in provisioning address).
std::unique_ptr<FerroxapiClient> getFerroxClient(const CommandContext& ctx);

}  // namespace ferroxctl

/*
 * Builds the managers and the client that talk to services, taking addresses and file names from
 * the command options. A construction error is printed and ends the process, so callers receive a
 * usable pointer or do not continue.
 */
#include <fmt/format.h>

#include <ostream>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "servis/rud/people/client.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {
namespace {

template <typename T>
std::unique_ptr<T> orExit(Result<std::unique_ptr<T>> made, std::string_view message) {
  if (!made) {
    // With an empty people address, for example, the group factory prints "Failed to create group
    // manager: no server address given".
    systemConsole().out() << fmt::format(fmt::runtime(message), made.error().message) << std::flush;
    exitProcess(1);
  }
  return std::move(*made);
}

}  // namespace

std::unique_ptr<GroupManager> getGroupManager() {
  // Success here does not mean that the server answers: an address without a listener shows up
  // only at the first call.
  auto client =
      orExit(getPeopleClient(options().peopleAddress), "Failed to create group manager: {}\n");
  return std::make_unique<GroupManager>(std::move(client));
}

std::unique_ptr<UserManager> getUserManager() {
  auto client =
      orExit(getPeopleClient(options().peopleAddress), "Failed to create user manager: {}\n");
  return std::make_unique<UserManager>(std::move(client));
}

std::unique_ptr<ResourceManager> getResourceManager() {
  return orExit(NewResourceManager(options().resourcesAddress, options().tagsConfigFile),
                "Failed to create resource manager: {}\n");
}

std::unique_ptr<FerroxapiClient> getFerroxClient() {
  return orExit(NewFerroxapiClient(options().address), "error connecting to remote: {}\n");
}

}  // namespace ferroxctl

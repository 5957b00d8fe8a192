/*
 * Builds the managers that need directory or IAM credentials, passing each result through one
 * helper that returns the finished manager or prints a message and ends the process. The
 * credentials are read from the configuration store at the time of the call, so the store has to
 * be filled beforehand.
 */
#include <fmt/format.h>

#include <ostream>

#include "commands/factories.hpp"
#include "commands/frame_hooks.hpp"
#include "commands/options.hpp"
#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {
namespace {

// The manager, or the message with the constructor's error and the end of the
// process (so the configuration is not written back).
template <typename T>
std::unique_ptr<T> builtOrExit(Result<std::unique_ptr<T>> made, std::string_view message) {
  if (!made) {
    // The text arrives as a parameter, so fmt::runtime is needed in place of the compile-time
    // format check. It may hold no more than one placeholder, as only the error message is
    // supplied.
    systemConsole().out() << fmt::format(fmt::runtime(message), made.error().message) << std::flush;
    exitProcess(1);
  }
  // Reached only with a value, because exitProcess does not return.
  return std::move(*made);
}

std::string key(std::string_view name) { return configStore().get(name); }

}  // namespace

std::unique_ptr<KelUserManager> getKelUserManager() {
  // The IAM pair comes first here, while the group and list factories pass the directory pair
  // first. All four are strings, so a swapped order would still compile.
  return builtOrExit(NewKelUserManager(key("iamUsername"), key("iamPassword"), key("adUsername"),
                                       key("adPassword")),
                     "Failed to create user account manager: {}\n");
}

std::unique_ptr<KelGroupManager> getKelGroupManager() {
  return builtOrExit(NewKelGroupManager(key("adUsername"), key("adPassword"), key("iamUsername"),
                                        key("iamPassword")),
                     "Failed to create kel group manager: {}\n");
}

std::unique_ptr<DistributionListManager> getDistributionListManager() {
  return builtOrExit(NewDistributionListManager(key("adUsername"), key("adPassword"),
                                                key("iamUsername"), key("iamPassword")),
                     "Failed to create distribution list manager: {}\n");
}

std::unique_ptr<ContactManager> getContactManager() {
  Options managerOptions{.BlockOnFerroxRequests = !options().doNotBlockOnFerrox};
  return builtOrExit(NewContactManager(key("adUsername"), key("adPassword"), managerOptions),
                     "Failed to create contact manager: {} \n");
}

}  // namespace ferroxctl

#include <fmt/format.h>

#include <ostream>

#include "client-auth/authenticated_context.hpp"
#include "commands/command_context.hpp"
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
std::unique_ptr<T> orExit(const CommandContext& ctx, Result<std::unique_ptr<T>> made,
                          std::string_view message) {
  if (!made) {
    ctx.console.out() << fmt::format(fmt::runtime(message), made.error().message) << std::flush;
    exitProcess(1);
  }
  return std::move(*made);
}

}  // namespace

std::unique_ptr<GroupManager> getGroupManager(const CommandContext& ctx) {
  auto client = orExit(ctx, getPeopleClient(ctx.options.peopleAddress, ctx.calls),
                       "Failed to create group manager: {}\n");
  return std::make_unique<GroupManager>(std::move(client), AuthenticatedContexts(ctx.console));
}

std::unique_ptr<UserManager> getUserManager(const CommandContext& ctx) {
  auto client = orExit(ctx, getPeopleClient(ctx.options.peopleAddress, ctx.calls),
                       "Failed to create user manager: {}\n");
  return std::make_unique<UserManager>(std::move(client), AuthenticatedContexts(ctx.console));
}

std::unique_ptr<ResourceManager> getResourceManager(const CommandContext& ctx) {
  return orExit(
      ctx, NewResourceManager(ctx.options.resourcesAddress, ctx.options.tagsConfigFile, ctx.calls),
      "Failed to create resource manager: {}\n");
}

std::unique_ptr<FerroxapiClient> getFerroxClient(const CommandContext& ctx) {
  return orExit(ctx, NewFerroxapiClient(ctx.options.address, ctx.calls),
                "error connecting to remote: {}\n");
}

}  // namespace ferroxctl

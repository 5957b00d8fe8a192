#include <fmt/format.h>

#include <ostream>

#include "commands/command_context.hpp"
#include "commands/factories.hpp"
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
std::unique_ptr<T> builtOrExit(const CommandContext& ctx, Result<std::unique_ptr<T>> made,
                               std::string_view message) {
  if (!made) {
    ctx.console.out() << fmt::format(fmt::runtime(message), made.error().message) << std::flush;
    exitProcess(1);
  }
  return std::move(*made);
}

FerroxWait waitOf(const CommandContext& ctx) {
  return FerroxWait{.console = ctx.console, .clock = ctx.clock};
}

}  // namespace

std::unique_ptr<KelUserManager> getKelUserManager(const CommandContext& ctx) {
  return builtOrExit(ctx,
                     NewKelUserManager(ctx.config.get("iamUsername"), ctx.config.get("iamPassword"),
                                       ctx.config.get("adUsername"), ctx.config.get("adPassword"),
                                       waitOf(ctx), ctx.calls),
                     "Failed to create user account manager: {}\n");
}

std::unique_ptr<KelGroupManager> getKelGroupManager(const CommandContext& ctx) {
  return builtOrExit(ctx,
                     NewKelGroupManager(ctx.config.get("adUsername"), ctx.config.get("adPassword"),
                                        ctx.config.get("iamUsername"),
                                        ctx.config.get("iamPassword"), ctx.console, ctx.calls),
                     "Failed to create kel group manager: {}\n");
}

std::unique_ptr<DistributionListManager> getDistributionListManager(const CommandContext& ctx) {
  return builtOrExit(
      ctx,
      NewDistributionListManager(ctx.config.get("adUsername"), ctx.config.get("adPassword"),
                                 ctx.config.get("iamUsername"), ctx.config.get("iamPassword"),
                                 waitOf(ctx), ctx.calls),
      "Failed to create distribution list manager: {}\n");
}

std::unique_ptr<ContactManager> getContactManager(const CommandContext& ctx) {
  Options managerOptions{.BlockOnFerroxRequests = !ctx.options.doNotBlockOnFerrox};
  return builtOrExit(ctx,
                     NewContactManager(ctx.config.get("adUsername"), ctx.config.get("adPassword"),
                                       managerOptions, waitOf(ctx), ctx.calls),
                     "Failed to create contact manager: {} \n");
}

}  // namespace ferroxctl

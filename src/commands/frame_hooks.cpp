#include "commands/frame_hooks.hpp"

#include "client-auth/authenticator.hpp"
#include "cliupdater/updater/updater.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"

namespace ferroxctl {

Result<void> startUpHook(CommandContext& ctx) {
  ConfigStore& store = ctx.config;
  store = ConfigStore(ctx.options.configDir);
  if (auto loaded = store.load(); !loaded)
    return wrap(loaded.error(), "Failed to load config file: {}\n");

  clientauth::chooseAuthenticator(store.get("peopleServiceAccountUsername"),
                                  store.get("peopleServiceAccountPassword"));

  // A failed check must never keep the operator from working.
  (void)updater::Check("ferroxctl", ctx.console, ctx.clock, store);
  return {};
}

Result<void> closingHook(CommandContext& ctx) {
  if (auto written = ctx.config.writeBack(); !written)
    return wrap(written.error(), "could not update config: {}\n");
  return {};
}

Result<int> runWithHooks(const CommandAction& action, CommandContext& ctx) {
  if (auto started = startUpHook(ctx); !started) return std::unexpected(started.error());
  if (auto done = action(ctx); !done) return std::unexpected(done.error());
  if (auto closed = closingHook(ctx); !closed) return std::unexpected(closed.error());
  return ctx.exitStatus;
}

Result<int> runWithoutHooks(const CommandAction& action, CommandContext& ctx) {
  if (auto done = action(ctx); !done) return std::unexpected(done.error());
  return ctx.exitStatus;
}

}  // namespace ferroxctl

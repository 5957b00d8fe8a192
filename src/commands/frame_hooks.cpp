#include "commands/frame_hooks.hpp"

#include "client-auth/authenticator.hpp"
#include "cliupdater/updater/updater.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"

namespace ferroxctl {

ConfigStore& configStore() {
  static ConfigStore store;
  return store;
}

Result<void> startUpHook(Console& console) {
  ConfigStore& store = configStore();
  store = ConfigStore(options().configDir);
  if (auto loaded = store.load(); !loaded)
    return wrap(loaded.error(), "Failed to load config file: {}\n");

  clientauth::chooseAuthenticator(store.get("peopleServiceAccountUsername"),
                                  store.get("peopleServiceAccountPassword"));

  // A failed check must never keep the operator from working.
  (void)updater::Check("ferroxctl", console, store);
  return {};
}

Result<void> closingHook() {
  if (auto written = configStore().writeBack(); !written)
    return wrap(written.error(), "could not update config: {}\n");
  return {};
}

Result<int> runWithHooks(const std::string& path, const CommandAction& action,
                         std::vector<std::string> args, Console& console) {
  if (auto started = startUpHook(console); !started) return std::unexpected(started.error());
  CommandContext context{console, std::move(args), path};
  if (auto done = action(context); !done) return std::unexpected(done.error());
  if (auto closed = closingHook(); !closed) return std::unexpected(closed.error());
  return context.exitStatus;
}

Result<int> runWithoutHooks(const std::string& path, const CommandAction& action,
                            std::vector<std::string> args, Console& console) {
  CommandContext context{console, std::move(args), path};
  if (auto done = action(context); !done) return std::unexpected(done.error());
  return context.exitStatus;
}

}  // namespace ferroxctl

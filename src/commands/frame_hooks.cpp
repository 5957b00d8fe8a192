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

Result<void> runWithHooks(const std::string& path, const CommandAction& action,
                          std::vector<std::string> args, Console& console) {
  if (auto started = startUpHook(console); !started) return started;
  CommandContext context{console, std::move(args), path};
  if (auto done = action(context); !done) return done;
  return closingHook();
}

Result<void> runWithoutHooks(const std::string& path, const CommandAction& action,
                             std::vector<std::string> args, Console& console) {
  CommandContext context{console, std::move(args), path};
  return action(context);
}

}  // namespace ferroxctl

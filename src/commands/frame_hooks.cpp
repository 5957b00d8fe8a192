#include "commands/frame_hooks.hpp"

#include "client-auth/authenticator.hpp"
#include "cliupdater/updater/updater.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace ferroxctl {
namespace {

// The inspection commands write a YAML or JSON document to standard output,
// which a script parses.
bool printsDocument(const std::string& path) {
  return path.starts_with("get ") || path.starts_with("describe ");
}

}  // namespace

// What writers killed half-way left beside the files they write (each holds
// its temporary file locked while it lives, so a running one keeps its own):
// the password files, the shared-mailbox link file and the reports in tmp/,
// the Sympa family and subscriber files and the configuration script.
// config.yaml, the sign-in cache and the program clean up after themselves
// where they are read. Nothing of ours lives in the temporary directory (the
// directory client's trust set stays in memory), so a start never has to read
// that directory, often the largest a machine has.
void removeLeftovers(const OptionValues& o) {
  removeStaleTemporaries("tmp", "", ".tmp-");
  removeStaleTemporaries(".", "apply-sympa-config.sh", ".tmp-");
  if (!o.sympaLocalOutputDir.empty()) {
    removeStaleTemporaries(o.sympaLocalOutputDir, "", ".tmp-");
    removeStaleTemporaries(o.sympaLocalOutputDir + "/subscribers-list", "", ".tmp-");
  }
}

Result<void> loadConfiguration(CommandContext& ctx) {
  ctx.config = ConfigStore(ctx.options.configDir);
  if (auto loaded = ctx.config.load(); !loaded)
    return wrap(loaded.error(), "Failed to load config file: {}\n");
  return {};
}

Result<void> startUpHook(CommandContext& ctx) {
  if (auto loaded = loadConfiguration(ctx); !loaded) return loaded;
  ConfigStore& store = ctx.config;
  removeLeftovers(ctx.options);

  clientauth::chooseAuthenticator(store.get("peopleServiceAccountUsername"),
                                  store.get("peopleServiceAccountPassword"),
                                  {ctx.console, ctx.clock, ctx.opener, &ctx.calls});

  // A failed check must never keep the operator from working. Beside a
  // document on standard output its lines go to standard error.
  AsideConsole aside(ctx.console);
  (void)updater::Check("ferroxctl", printsDocument(ctx.path) ? aside : ctx.console, ctx.clock,
                       store);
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

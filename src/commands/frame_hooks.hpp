#pragma once

#include "commands/command_actions.hpp"
#include "support/error.hpp"

namespace ferroxctl {

struct OptionValues;

/// Loads the configuration into `ctx.config` from the configDir option or the
/// default directory: a missing file is created empty, a broken one refused
/// and left alone.
Result<void> loadConfiguration(CommandContext& ctx);

/// Runs before every command: loads the configuration (loadConfiguration),
/// makes the sign-in choice from the service-account keys and runs the daily
/// update check, whose outcome is ignored.
Result<void> startUpHook(CommandContext& ctx);

/// Removes what writers killed half-way left beside the files they write
/// (tmp/, the Sympa output and its subscriber lists, the script),
/// sparing every temporary file a live writer holds; part of startUpHook.
void removeLeftovers(const OptionValues& options);

/// Runs after a successful command: writes `ctx.config` back.
Result<void> closingHook(CommandContext& ctx);

/// Runs `action` with `ctx` between the two hooks and gives the status the
/// body asked for (CommandContext::exitStatus). A failure of the start-up hook
/// or of the action is returned and skips the write-back; ProcessExit thrown
/// by either passes through, also without write-back.
Result<int> runWithHooks(const CommandAction& action, CommandContext& ctx);

/// Runs `action` for one of the frame's own commands, without the hooks.
Result<int> runWithoutHooks(const CommandAction& action, CommandContext& ctx);

}  // namespace ferroxctl

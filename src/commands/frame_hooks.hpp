#pragma once

#include <string>
#include <vector>

#include "commands/command_actions.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class ConfigStore;
class Console;

/// The process-wide configuration store, owned by the command frame.
ConfigStore& configStore();

/// Runs before every command: loads the configuration (from options().configDir
/// or the default directory), makes the sign-in choice from the service-account
/// keys and runs the daily update check, whose outcome is ignored.
Result<void> startUpHook(Console& console);

/// Runs after a successful command: writes the configuration store back.
Result<void> closingHook();

/// Runs `action` for the command at `path` between the two hooks and gives
/// the status the body asked for (CommandContext::exitStatus). A failure of
/// the start-up hook or of the action is returned and skips the write-back;
/// ProcessExit thrown by either passes through, also without write-back.
Result<int> runWithHooks(const std::string& path, const CommandAction& action,
                         std::vector<std::string> args, Console& console);

/// Runs `action` for one of the frame's own commands, without the hooks.
Result<int> runWithoutHooks(const std::string& path, const CommandAction& action,
                            std::vector<std::string> args, Console& console);

}  // namespace ferroxctl

#pragma once

#include "support/error.hpp"

namespace ferroxctl {

class Console;

/// Runs before every command: loads the configuration (from options().configDir
/// or the default directory), makes the sign-in choice from the service-account
/// keys and runs the daily update check, whose outcome is ignored.
Result<void> startUpHook(Console& console);

/// Runs after a successful command: writes the configuration store back.
Result<void> closingHook();

}  // namespace ferroxctl

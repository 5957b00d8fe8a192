#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::mailbox {

/// `sync mailbox`: a personal mailbox for every member of the mail service's
/// member groups, created or extended in the institution, never shrunk.
Result<void> SyncCommand(CommandContext& ctx);

}  // namespace ferroxctl::mailbox

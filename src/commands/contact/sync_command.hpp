#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::contact {

/// `sync contact -f FILE`: the organisation's address-book contacts in line
/// with the contacts file and the member organisations of People.
Result<void> SyncCommand(CommandContext& ctx);

}  // namespace ferroxctl::contact

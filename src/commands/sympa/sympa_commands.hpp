#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::sympa {

/// `sync mailinglist`: the family files of every list domain and the script
/// that applies them on the list server.
Result<void> syncMailingListCommand(CommandContext& ctx);

/// `sync mailinglist-members`: one subscriber file per list that imports its
/// members.
Result<void> syncMailingListMembersCommand(CommandContext& ctx);

}  // namespace ferroxctl::sympa

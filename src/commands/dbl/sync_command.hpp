#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::dbl {

/// `sync dbl -f FOLDER`: the organisation's distribution lists in line with
/// the list files of the folder.
Result<void> SyncCommand(CommandContext& ctx);

}  // namespace ferroxctl::dbl

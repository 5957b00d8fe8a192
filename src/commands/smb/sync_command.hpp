#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::smb {

/// `sync smb -f FOLDER`: the organisation's shared mailboxes and their
/// security groups in line with the shared-mailbox files of the folder.
Result<void> SyncCommand(CommandContext& ctx);

}  // namespace ferroxctl::smb

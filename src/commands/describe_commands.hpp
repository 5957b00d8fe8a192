#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// `describe kelgroup NAME`: one institution group as the IAM web service
/// holds it, in `outputFormat`.
Result<void> describeKelGroupCommand(CommandContext& ctx);
/// `describe mailinglist NAME`: one distribution list as the IAM web service
/// holds it, in `outputFormat`.
Result<void> describeMailingListCommand(CommandContext& ctx);
/// `delete-dbl NAME…`: deletes each list that exists (members first), waiting
/// for each deletion; names that do not exist are passed over. No question,
/// no output on success; the first failure ends the command.
Result<void> deleteDblCommand(CommandContext& ctx);

}  // namespace ferroxctl

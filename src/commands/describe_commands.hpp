#pragma once

#include "commands/command_actions.hpp"

namespace ferroxctl {

/// `describe kelgroup NAME`: one institution group as the IAM web service
/// holds it, in `outputFormat`.
Result<void> describeKelGroupCommand(CommandContext& ctx);

}  // namespace ferroxctl

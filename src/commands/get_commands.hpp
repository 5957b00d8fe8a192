#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// `get dbl`: the organisation's distribution lists, sorted by name, as YAML.
Result<void> getDblCommand(CommandContext& ctx);
/// `get kelgroup`: the organisation's institution groups, sorted by name, as YAML.
Result<void> getKelGroupCommand(CommandContext& ctx);
/// `get contact`: the contacts of the `domain` option with their lists, in `outputFormat`.
Result<void> getContactCommand(CommandContext& ctx);

}  // namespace ferroxctl

#pragma once

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl::kelgroup {

/// `sync kelgroup`: mirrors the organisation's groups into the institution.
/// Fails with "Input yaml file can not be empty\n" before anything else when
/// the option fileName is empty; otherwise the pipeline's error.
Result<void> SyncCommand(CommandContext& ctx);

}  // namespace ferroxctl::kelgroup

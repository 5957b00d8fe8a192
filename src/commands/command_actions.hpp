#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_context.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// The body of a leaf command. An error ends the program with status 1 (its
/// text printed on a line of standard output) and skips the configuration
/// write-back; a body may also end the process itself through exitProcess.
using CommandAction = std::function<Result<void>(CommandContext&)>;

/// One entry of the action table; an empty action means "not built yet".
struct CommandBinding {
  std::string_view path;
  CommandAction action;
};

/// The body of every leaf command, by path.
const std::vector<CommandBinding>& commandActions();

/// The body bound to `path`: the table's entry, or one that fails with
/// "ferroxctl <path> is not built yet".
CommandAction actionFor(std::string_view path);

}  // namespace ferroxctl

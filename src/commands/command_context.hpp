#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

class Console;

/// What a leaf command's body receives. Option values are in options(), the
/// configuration in configStore().
struct CommandContext {
  Console& console;
  /// The positional arguments, in command-line order.
  std::vector<std::string> args;
  /// The command's path in the tree, e.g. "sync dbl".
  std::string path;
  /// The status the program ends with when the body succeeds: a sync sets
  /// it from its outcome (1 a change failed, 2 changes pending with
  /// --detailedExitCode, 130 interrupted). The configuration is written back
  /// whatever it is.
  int exitStatus = 0;
};

}  // namespace ferroxctl

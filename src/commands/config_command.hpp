#pragma once

#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

struct CommandContext;

/// A key of config.yaml.
struct ConfigKey {
  std::string_view name;  // as the operator writes it, e.g. "adPassword"
  bool secret;            // a password: never printed, read without echo
};

/// Every key the program reads or writes, in the order the help lists them.
const std::vector<ConfigKey>& configKeys();

/// `config path`: prints the path of the configuration file in use.
Result<void> configPathCommand(CommandContext& ctx);
/// `config get KEY`: prints the key's value; of a secret key only whether it
/// is set.
Result<void> configGetCommand(CommandContext& ctx);
/// `config set KEY [VALUE]`: sets the key and writes the file back. Without
/// VALUE the value is read as a line from standard input, without echo for a
/// secret key on a terminal. An unknown key is refused with the list of keys.
Result<void> configSetCommand(CommandContext& ctx);

}  // namespace ferroxctl

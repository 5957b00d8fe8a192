#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "commands/options.hpp"

namespace ferroxctl {

/// How many positional arguments a command takes besides a sub-command name.
enum class PositionalRule { Any, None, ExactlyOne };

/// One command of the tree. Commands are registered in table order; a
/// command's parent is its path without the last word.
struct CommandEntry {
  std::string_view path;   // "sync dbl"; "" is the root
  std::string_view usage;  // the usage word(s) when they differ from the name
  std::vector<std::string_view> aliases;
  std::string_view shortHelp;  // shown in the parent's command list
  std::string_view longHelp;   // shown in the command's own help (else shortHelp)
  std::string_view example;
  PositionalRule positionals = PositionalRule::Any;

  /// The last word of the path ("dbl" for "sync dbl").
  std::string_view name() const;
  /// The path without its last word ("sync" for "sync dbl", "" for "sync").
  std::string_view parentPath() const;
};

/// The field an option writes, and its type.
using OptionField = std::variant<bool OptionValues::*, std::string OptionValues::*>;

/// One option as declared on one command; sub-commands inherit it.
struct OptionEntry {
  std::string_view command;  // the declaring command's path
  std::string_view name;
  char shortName;  // '\0' when the option has none
  OptionField field;
  std::string_view help;
};

/// Every command, in registration order, the root first.
const std::vector<CommandEntry>& commandTable();
/// Every option declaration, grouped by declaring command.
const std::vector<OptionEntry>& optionTable();

/// The command with this path, or nullptr.
const CommandEntry* findCommand(std::string_view path);
/// True when some command has this one as its parent.
bool hasSubcommands(const CommandEntry& command);

}  // namespace ferroxctl

#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/options.hpp"

namespace ferroxctl {

/// How many positional arguments a command takes besides a sub-command name.
enum class PositionalRule { Any, None, ExactlyOne, AtLeastOne, OneOrTwo };

/// Whether a command runs between the start-up and closing hooks. The frame's
/// own commands (help, completion, config) do not: they load no configuration
/// for the run, make no update check and print nothing but their own output.
enum class Hooks { Run, Skip };

/// One command of the tree. Commands are registered in table order; a
/// command's parent is its path without the last word.
struct CommandEntry {
  std::string_view path;   // "sync dbl"; "" is the root
  std::string_view usage;  // the usage word(s) when they differ from the name
  std::vector<std::string_view> aliases;
  std::string_view shortHelp;  // shown in the parent's command list
  std::string_view longHelp;   // shown in the command's own help (else shortHelp)
  /// Command lines an operator can type, one per line, each beginning with
  /// "ferroxctl" (a test parses every one).
  std::string_view example;
  PositionalRule positionals = PositionalRule::Any;
  /// The positional arguments as the usage line names them ("ACCOUNT...").
  std::string_view argsUsage = {};
  Hooks hooks = Hooks::Run;
  /// Left out of help, completion and the manual page (the shells' entry).
  bool hidden = false;

  /// The last word of the path ("dbl" for "sync dbl").
  std::string_view name() const;
  /// The path without its last word ("sync" for "sync dbl", "" for "sync").
  std::string_view parentPath() const;
  /// The lines of `example`.
  std::vector<std::string_view> examples() const;
};

/// The field an option writes, and its type.
using OptionField = std::variant<bool OptionValues::*, std::string OptionValues::*>;

/// What a text option's value is, for the help's value name and for shell
/// completion of file and folder names.
enum class ValueKind { Text, File, Folder };

/// One option as declared on one command; sub-commands inherit it.
struct OptionEntry {
  std::string_view command;  // the declaring command's path
  std::string_view name;
  char shortName;  // '\0' when the option has none
  OptionField field;
  std::string_view help;
  ValueKind value = ValueKind::Text;
  /// The command does not run without it (the command checks; help says so).
  bool required = false;
  /// The only values the option takes (any letter case), when it is a fixed set.
  std::vector<std::string_view> choices = {};

  /// "-f, --fileName" or "--dryRun".
  std::string names() const;
  /// True for a text option (one that takes a value).
  bool takesValue() const;
  /// What the help calls its value: "file", "folder" or "string".
  std::string_view valueName() const;
};

/// Every command, in registration order, the root first.
const std::vector<CommandEntry>& commandTable();
/// Every option declaration, grouped by declaring command.
const std::vector<OptionEntry>& optionTable();

/// The command with this path, or nullptr.
const CommandEntry* findCommand(std::string_view path);
/// True when some command has this one as its parent.
bool hasSubcommands(const CommandEntry& command);
/// The sub-commands of `command`, in table order.
std::vector<const CommandEntry*> subcommandsOf(const CommandEntry& command);
/// The sub-command of `parent` called `word` by its name or an alias, or nullptr.
const CommandEntry* findSubcommand(const CommandEntry& parent, std::string_view word);
/// The options `command` accepts: those declared on it, then those of its
/// ancestors (in table order).
std::vector<const OptionEntry*> optionsOf(const CommandEntry& command);

}  // namespace ferroxctl

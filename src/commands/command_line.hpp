#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

struct CommandEntry;
struct OptionValues;

/// What the command line asks for.
struct ParsedCommandLine {
  enum class Kind {
    Run,         // run `command` with `args`
    Help,        // print the help of `command` (given -h/--help)
    UsageError,  // the parser refused the line; `error` says why
  };
  Kind kind = Kind::Run;
  const CommandEntry* command = nullptr;  // the selected command (the root if none)
  std::vector<std::string> args;          // positional arguments of `command`
  std::string error;
  /// A line shown after a refusal's error, e.g. "Did you mean sync?"; may be empty.
  std::string hint;
};

/// Parses the words after the program name against the command tree and
/// writes the given options into `values`. Options declared on a command
/// are accepted by all its sub-commands, before or after their names.
/// "help WORDS…" asks for the help of the command the words name. An unknown
/// command or option is refused with its name and, when a known one is at
/// most two edits away, a hint naming that one.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words, OptionValues& values);

}  // namespace ferroxctl

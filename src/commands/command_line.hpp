#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

struct CommandEntry;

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
};

/// Parses the words after the program name against the command tree and
/// writes the given options into options(). Options declared on a command
/// are accepted by all its sub-commands, before or after their names.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

}  // namespace ferroxctl

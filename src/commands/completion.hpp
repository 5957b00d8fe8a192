#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

struct CommandContext;

/// What the shell offers for the word being typed.
struct Completion {
  enum class Mode { Words, Files, Folders };
  Mode mode = Mode::Words;
  /// With Mode::Words, every word that completes the current one.
  std::vector<std::string> words;
};

/// The completion of the last of `words` (the words after the program name up
/// to the one being typed, which may be empty), from the command and option
/// tables: sub-commands and aliases, options, the values of an option with a
/// fixed set, files or folders where an option takes one, configuration keys.
/// An option's value may come as "--name=value" or, as bash splits it, as the
/// three words "--name", "=", "value".
Completion completeCommandLine(std::vector<std::string> words);

/// The script that loads completion into `shell` ("bash", "zsh" or "fish").
/// It asks the program itself (`ferroxctl __complete WORDS…`) for each reply.
Result<std::string> completionScript(std::string_view shell);

/// `completion SHELL`: prints completionScript(SHELL).
Result<void> completionCommand(CommandContext& ctx);
/// `__complete WORDS…`: prints the mode ("words", "files" or "folders") on the
/// first line and the words on the following ones.
Result<void> completeCommand(CommandContext& ctx);

}  // namespace ferroxctl

#include "commands/program.hpp"

#include <fmt/format.h>

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "commands/build_info.hpp"
#include "commands/command_actions.hpp"
#include "commands/command_line.hpp"
#include "commands/command_tree.hpp"
#include "commands/frame_hooks.hpp"
#include "commands/help.hpp"
#include "commands/options.hpp"
#include "support/call_log.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {
namespace {

// Messages quote what the operator or a file gave (option values, names):
// shown with their control characters escaped, so none reaches the terminal.
std::string asLine(const std::string& text) {
  std::string shown = escapeControlCharacters(text, true);
  return !shown.empty() && shown.back() == '\n' ? shown : shown + "\n";
}

// What `version` prints, then where the build comes from.
std::string versionText() {
  return fmt::format("ferroxctl: {}\ncommit: {}\nbuilt: {}\n", kVersion, buildCommit(),
                     buildDate());
}

}  // namespace

int runProgram(int argc, char** argv, Console& console, Clock& clock, Opener& opener) {
  OptionValues options = OptionValues::defaults();
  ConfigStore config;
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedCommandLine line = parseCommandLine(words, options);
  const CommandEntry& command = *line.command;
  switch (line.kind) {
    case ParsedCommandLine::Kind::Help:
      console.out() << helpText(command);
      return 0;
    case ParsedCommandLine::Kind::UsageError:
      // The refusal, a hint when there is one and where to read more: the
      // whole usage would bury the one line that matters.
      console.err() << "Error: " << asLine(line.error);
      if (!line.hint.empty()) console.err() << asLine(line.hint);
      console.err() << "Run 'ferroxctl" << (command.path.empty() ? "" : " ") << command.path
                    << " --help' for usage.\n";
      console.out() << asLine(line.error);
      return 1;
    case ParsedCommandLine::Kind::Run:
      break;
  }
  if (options.showVersion) {
    console.out() << versionText();
    return 0;
  }
  if (hasSubcommands(command)) {
    console.out() << helpText(command);
    return 0;
  }
  auto action = actionFor(command.path);
  CallLog verboseCalls(console, clock);
  CommandContext context{console,
                         clock,
                         opener,
                         options,
                         config,
                         options.verbose ? verboseCalls : noCallLog(),
                         std::move(line.args),
                         std::string(command.path)};
  auto ran = command.hooks == Hooks::Run ? runWithHooks(action, context)
                                         : runWithoutHooks(action, context);
  if (!ran) {
    console.err() << "Error: " << asLine(ran.error().message) << usageText(command);
    console.out() << asLine(ran.error().message);
    return 1;
  } else {
    return *ran;
  }
}

int runMain(int argc, char** argv, Console& console, Clock& clock, Opener& opener) {
  int status;
  try {
    status = runProgram(argc, argv, console, clock, opener);
  } catch (const ProcessExit& e) {
    status = e.status;
  } catch (const std::exception& e) {
    // A fault of ours or of a library: say so rather than abort silently.
    console.out() << "ferroxctl: unexpected failure: " << e.what() << "\n";
    status = 1;
  }
  console.out().flush();
  return status;
}

}  // namespace ferroxctl

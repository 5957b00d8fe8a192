#include "commands/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "commands/command_tree.hpp"

namespace ferroxctl {
namespace {

std::string optionNames(const OptionEntry& option) {
  return option.shortName ? fmt::format("-{},--{}", option.shortName, option.name)
                          : fmt::format("--{}", option.name);
}

// The CLI11 apps of the tree, each with the command it stands for and the
// storage of its positional arguments.
class Tree {
 public:
  Tree() {
    // Set before any sub-command exists so every one inherits it: an option
    // a command does not know is handed to its parent, which makes options
    // persistent on the declaring command.
    root_.fallthrough();
    root_.set_help_flag("-h,--help");
    for (const auto& entry : commandTable()) add(entry);
    for (const auto& option : optionTable()) bind(option);
  }

  ParsedCommandLine parse(std::vector<std::string> words) {
    // Words after "--" are positional arguments of the selected command. They
    // are kept out of CLI11, which refuses them once a positional argument
    // stood before the "--".
    std::vector<std::string> rest;
    if (auto dashes = std::find(words.begin(), words.end(), "--"); dashes != words.end()) {
      rest.assign(dashes + 1, words.end());
      words.erase(dashes, words.end());
    }
    std::reverse(words.begin(), words.end());  // CLI11 takes them last first
    ParsedCommandLine result;
    try {
      root_.parse(words);
    } catch (const CLI::CallForHelp&) {
      result.kind = ParsedCommandLine::Kind::Help;
    } catch (const CLI::ParseError& e) {
      result.kind = ParsedCommandLine::Kind::UsageError;
      result.error = e.what();
    }
    CLI::App* selected = deepestSelected();
    result.command = entries_.at(selected);
    result.args = positionals_[selected];
    if (!single_[selected].empty()) result.args.insert(result.args.begin(), single_[selected]);
    result.args.insert(result.args.end(), rest.begin(), rest.end());
    if (result.kind == ParsedCommandLine::Kind::Run) checkCount(result);
    return result;
  }

 private:
  void add(const CommandEntry& entry) {
    CLI::App* app = &root_;
    if (!entry.path.empty()) {
      CLI::App* parent = apps_.at(std::string(entry.parentPath()));
      app = parent->add_subcommand(std::string(entry.name()), std::string(entry.shortHelp));
      for (auto alias : entry.aliases) app->alias(std::string(alias));
    }
    apps_[std::string(entry.path)] = app;
    entries_[app] = &entry;
    switch (entry.positionals) {
      case PositionalRule::Any:
        app->add_option("args", positionals_[app])->group("");
        break;
      case PositionalRule::ExactlyOne:
        app->add_option("name", single_[app])->group("");  // counted in checkCount
        break;
      case PositionalRule::None:
        break;
    }
  }

  void bind(const OptionEntry& option) {
    CLI::App* app = apps_.at(std::string(option.command));
    CLI::Option* added = std::visit(
        [&](auto field) -> CLI::Option* {
          auto& value = options().*field;
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
            return app->add_flag(optionNames(option), value, std::string(option.help));
          else
            return app->add_option(optionNames(option), value, std::string(option.help));
        },
        option.field);
    // Given twice, the last value counts.
    added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  // The count rule again, for arguments that came after "--".
  static void checkCount(ParsedCommandLine& result) {
    const auto rule = result.command->positionals;
    const size_t n = result.args.size();
    if (rule == PositionalRule::None && n > 0) {
      result.kind = ParsedCommandLine::Kind::UsageError;
      result.error =
          fmt::format("The following argument was not expected: {}", result.args.front());
    } else if (rule == PositionalRule::ExactlyOne && n != 1) {
      result.kind = ParsedCommandLine::Kind::UsageError;
      result.error = fmt::format("accepts 1 arg(s), received {}", n);
    }
  }

  CLI::App* deepestSelected() {
    CLI::App* app = &root_;
    while (true) {
      auto chosen = app->get_subcommands();
      if (chosen.empty()) return app;
      app = chosen.front();
    }
  }

  CLI::App root_{"", "ferroxctl"};
  std::map<std::string, CLI::App*> apps_;
  std::map<const CLI::App*, const CommandEntry*> entries_;
  std::map<const CLI::App*, std::vector<std::string>> positionals_;
  std::map<const CLI::App*, std::string> single_;
};

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
  Tree tree;
  return tree.parse(words);
}

}  // namespace ferroxctl

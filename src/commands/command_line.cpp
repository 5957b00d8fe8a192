#include "commands/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <optional>

#include "commands/command_tree.hpp"
#include "commands/suggest.hpp"
#include "support/text.hpp"

namespace ferroxctl {
namespace {

std::string optionNames(const OptionEntry& option) {
  return option.shortName ? fmt::format("-{},--{}", option.shortName, option.name)
                          : fmt::format("--{}", option.name);
}

std::string commandName(const CommandEntry& command) {
  return command.path.empty() ? "ferroxctl" : fmt::format("ferroxctl {}", command.path);
}

std::string didYouMean(std::optional<std::string_view> name) {
  return name ? fmt::format("Did you mean {}?", *name) : "";
}

// A value of a fixed set, in any letter case.
CLI::Validator oneOf(const std::vector<std::string_view>& choices) {
  return CLI::Validator(
      [choices](std::string& value) -> std::string {
        for (std::string_view c : choices)
          if (equalsIgnoringCase(value, c)) return "";
        return fmt::format("\"{}\" is not one of {}", value, fmt::join(choices, ", "));
      },
      "", "one of");
}

// A word that names no sub-command of `command`.
void refuseCommand(ParsedCommandLine& result, const CommandEntry& command,
                   const std::string& word) {
  std::vector<std::string_view> names;
  for (const CommandEntry* c : subcommandsOf(command)) {
    names.push_back(c->name());
    names.insert(names.end(), c->aliases.begin(), c->aliases.end());
  }
  result.kind = ParsedCommandLine::Kind::UsageError;
  result.error = fmt::format("unknown command \"{}\" for \"{}\"", word, commandName(command));
  result.hint = didYouMean(closestName(word, names));
}

// An option `command` does not accept. Only its name is shown: a value given
// with "=" may be a password typed into the wrong option.
void refuseOption(ParsedCommandLine& result, const CommandEntry& command, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  std::vector<std::string> known{"--help"};
  for (const OptionEntry* option : optionsOf(command))
    known.push_back(fmt::format("--{}", option->name));
  result.kind = ParsedCommandLine::Kind::UsageError;
  result.error = fmt::format("unknown flag: {}", name);
  if (name.starts_with("--"))
    result.hint = didYouMean(closestName(name, {known.begin(), known.end()}));
}

// The CLI11 apps of the tree, each with the command it stands for and the
// storage of its positional arguments.
class Tree {
 public:
  explicit Tree(OptionValues& values) : values_(values) {
    // Set before any sub-command exists so every one inherits it: an option
    // a command does not know is handed to its parent, which makes options
    // persistent on the declaring command.
    root_.fallthrough();
    root_.set_help_flag("-h,--help");
    for (const auto& entry : commandTable()) add(entry);
    for (const auto& option : optionTable()) bind(option);
    // Set after the sub-commands exist, so only the root keeps what no command
    // knows, in command-line order, for the refusal to name.
    root_.allow_extras();
  }

  ParsedCommandLine parse(std::vector<std::string> words) {
    // The shells' entry takes every word after it as it stands: they are the
    // partial command line to complete.
    if (!words.empty() && words.front() == "__complete") {
      ParsedCommandLine result;
      result.command = findCommand("__complete");
      result.args.assign(words.begin() + 1, words.end());
      return result;
    }
    // Words after "--" are positional arguments of the selected command. They
    // are kept out of CLI11, which refuses them once a positional argument
    // stood before the "--".
    std::vector<std::string> rest;
    if (auto dashes = std::find(words.begin(), words.end(), "--"); dashes != words.end()) {
      rest.assign(dashes + 1, words.end());
      words.erase(dashes, words.end());
    }
    std::vector<std::string> topic = takeHelpTopic(words);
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
    if (result.kind == ParsedCommandLine::Kind::Run) refuseExtras(result, root_.remaining());
    if (result.kind == ParsedCommandLine::Kind::Run) checkCount(result);
    if (result.kind == ParsedCommandLine::Kind::Run && result.command->path == "help") {
      result.args.insert(result.args.begin(), topic.begin(), topic.end());
      selectHelpTopic(result);
    }
    return result;
  }

 private:
  OptionValues& values_;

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
      case PositionalRule::AtLeastOne:
      case PositionalRule::OneOrTwo:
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
          auto& value = values_.*field;
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
            return app->add_flag(optionNames(option), value, std::string(option.help));
          else
            return app->add_option(optionNames(option), value, std::string(option.help));
        },
        option.field);
    // Given twice, the last value counts.
    added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if (!option.choices.empty()) added->check(oneOf(option.choices));
  }

  // Words no command took: the first unknown option or command is refused; a
  // second word for a command taking one argument counts as an argument.
  static void refuseExtras(ParsedCommandLine& result, const std::vector<std::string>& extras) {
    for (const std::string& word : extras) {
      if (word.size() > 1 && word[0] == '-') return refuseOption(result, *result.command, word);
    }
    if (extras.empty()) return;
    if (result.command->positionals == PositionalRule::None && hasSubcommands(*result.command))
      return refuseCommand(result, *result.command, extras.front());
    result.args.insert(result.args.end(), extras.begin(), extras.end());
  }

  // The count rule, also for arguments that came after "--".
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
    } else if (rule == PositionalRule::OneOrTwo && (n < 1 || n > 2)) {
      result.kind = ParsedCommandLine::Kind::UsageError;
      result.error =
          fmt::format("accepts 1 or 2 arg(s) ({}), received {}", result.command->argsUsage, n);
    } else if (rule == PositionalRule::AtLeastOne && n == 0) {
      result.kind = ParsedCommandLine::Kind::UsageError;
      result.error =
          fmt::format("requires at least 1 arg(s) ({}), received 0", result.command->argsUsage);
    }
  }

  // The words naming a command after "help" ("sync", "dbl" in "help sync dbl"),
  // taken out of `words`: CLI11 would select them as commands.
  static std::vector<std::string> takeHelpTopic(std::vector<std::string>& words) {
    const auto rootOptions = optionsOf(*findCommand(""));
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word.size() > 1 && word[0] == '-') {
        // A root option's value given as the next word is no command name.
        const bool valueFollows =
            word.find('=') == std::string::npos &&
            std::any_of(rootOptions.begin(), rootOptions.end(), [&](const OptionEntry* o) {
              return o->takesValue() &&
                     (word == fmt::format("--{}", o->name) ||
                      (o->shortName && word == fmt::format("-{}", o->shortName)));
            });
        if (valueFollows) ++i;
        continue;
      }
      if (word != "help") return {};
      std::vector<std::string> topic;
      auto rest = std::stable_partition(words.begin() + i + 1, words.end(),
                                        [](const auto& w) { return w.size() > 1 && w[0] == '-'; });
      topic.assign(rest, words.end());
      words.erase(rest, words.end());
      return topic;
    }
    return {};
  }

  // "help sync dbls" is the help of "sync dbl".
  static void selectHelpTopic(ParsedCommandLine& result) {
    const CommandEntry* topic = findCommand("");
    for (const std::string& word : result.args) {
      const CommandEntry* sub = findSubcommand(*topic, word);
      if (!sub) {
        result.command = topic;
        return refuseCommand(result, *topic, word);
      }
      topic = sub;
    }
    result.kind = ParsedCommandLine::Kind::Help;
    result.command = topic;
    result.args.clear();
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

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words, OptionValues& values) {
  Tree tree(values);
  return tree.parse(words);
}

}  // namespace ferroxctl

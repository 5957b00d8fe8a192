/*
 * Turns a parsed rehearsal command back into the words of the sync it stands for. The sync's
 * option table drives the walk: each entry's member pointer reads one value from the operator's
 * options and one from fresh defaults, and a difference becomes a word. Options follow the table's
 * order, and arguments come last.
 */
#include "commands/rehearsal_line.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <set>
#include <type_traits>
#include <variant>

#include "commands/command_tree.hpp"
#include "commands/options.hpp"

namespace ferroxctl {
namespace {

std::string absoluteValue(const OptionEntry& option, const std::string& value,
                          const std::string& workingDir) {
  // Text values are no paths, and an empty value must stay empty instead of turning into the
  // working folder.
  if (option.value == ValueKind::Text || value.empty() || value.front() == '/') return value;
  // Worked out on the text alone, so the file need not exist: "data/../data/lists" in /home/op
  // gives /home/op/data/lists.
  return (std::filesystem::path(workingDir) / value).lexically_normal().string();
}

}  // namespace

std::vector<std::string> rehearsedSyncWords(const CommandEntry& rehearsal,
                                            const OptionValues& values,
                                            const std::vector<std::string>& args,
                                            const std::string& workingDir) {
  // The path must begin with "rehearse ", nine characters: "rehearse sync dbl" leaves "sync dbl".
  const std::string_view path = rehearsal.path.substr(std::string_view("rehearse ").size());
  const CommandEntry* sync = findCommand(path);
  std::vector<std::string> words{"sync"};
  // For the plain "sync" the command's own name is already the first word.
  if (path != "sync") words.emplace_back(sync->name());
  const OptionValues defaults = OptionValues::defaults();
  std::set<std::string_view> given;  // an option declared on the sync and its kind counts once
  for (const OptionEntry* option : optionsOf(*sync)) {
    // An empty command marks an option of the program itself, which is not passed on here.
    if (option->command.empty() || !given.insert(option->name).second) continue;
    std::visit(
        [&](auto field) {
          const auto& value = values.*field;
          // Leaves only the lambda, so the loop goes on. An option typed with its default value is
          // dropped too, which changes nothing for the sync.
          if (value == defaults.*field) return;
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
            words.push_back(fmt::format("--{}", option->name));
          else
            words.push_back(
                fmt::format("--{}={}", option->name, absoluteValue(*option, value, workingDir)));
        },
        option->field);
  }
  // Of the program's own options only -v goes on: the runs' logs then show
  // what the operator asked to see.
  if (values.verbose) words.emplace_back("--verbose");
  // The "--" keeps an argument that starts with a dash from being read as an option.
  if (!args.empty()) {
    words.emplace_back("--");
    words.insert(words.end(), args.begin(), args.end());
  }
  return words;
}

}  // namespace ferroxctl

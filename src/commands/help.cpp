#include "commands/help.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_tree.hpp"

namespace ferroxctl {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Two columns, the second aligned three places after the widest first one.
std::string table(const Rows& rows) {
  // With left parts of 4 and 10 characters the width is 10, so both help texts start after 2 + 10
  // + 3 = 15 characters.
  size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  std::string out;
  for (const auto& [left, right] : rows) {
    // A command without short help gets its name alone, without padding.
    out += right.empty() ? fmt::format("  {}\n", left)
                         : fmt::format("  {:<{}}   {}\n", left, width, right);
  }
  return out;
}

std::string optionDefault(const OptionEntry& option) {
  // Built once and kept, since the defaults do not change between rows.
  static const OptionValues defaults = OptionValues::defaults();
  // The option holds a pointer to a member of OptionValues. get_if yields a pointer to that, hence
  // the two stars below: one reaches the member pointer, the other applies it. Options of other
  // types show no default.
  if (const auto* text = std::get_if<std::string OptionValues::*>(&option.field)) {
    const std::string& value = defaults.**text;
    if (!value.empty()) return fmt::format(" (default \"{}\")", value);
  }
  return "";
}

std::pair<std::string, std::string> optionRow(const OptionEntry& option) {
  std::string left = option.shortName ? "" : "    ";
  left += option.names();
  if (option.takesValue()) left += fmt::format(" {}", option.valueName());
  std::string right = fmt::format("{}{}", option.help, optionDefault(option));
  if (option.required) right += " (required)";
  return {left, right};
}

Rows optionRows(const CommandEntry& command, bool inherited) {
  Rows rows;
  if (!inherited) {
    std::string_view name = command.path.empty() ? "ferroxctl" : command.name();
    rows.emplace_back("-h, --help", fmt::format("help for {}", name));
  }
  for (const OptionEntry* option : optionsOf(command))
    if ((option->command != command.path) == inherited) rows.push_back(optionRow(*option));
  return rows;
}

}  // namespace

// A path is already complete, while a usage text starts at the command's own name and needs its
// parent in front: parent "guest" and usage "renew FILE" give "ferroxctl guest renew FILE".
std::string commandLine(const CommandEntry& command) {
  std::string_view words = command.usage.empty() ? command.path : command.usage;
  if (command.usage.empty() || command.parentPath().empty()) {
    return words.empty() ? "ferroxctl" : fmt::format("ferroxctl {}", words);
  }
  return fmt::format("ferroxctl {} {}", command.parentPath(), words);
}

std::string usageText(const CommandEntry& command) {
  const bool group = hasSubcommands(command);
  std::string out = "Usage:\n";
  std::string args = command.argsUsage.empty() ? "" : fmt::format(" {}", command.argsUsage);
  out += fmt::format("  {}{}{}\n", commandLine(command), args, group ? " [command]" : " [flags]");
  if (!command.aliases.empty()) {
    std::vector<std::string_view> names{command.name()};
    names.insert(names.end(), command.aliases.begin(), command.aliases.end());
    out += fmt::format("\nAliases:\n  {}\n", fmt::join(names, ", "));
  }
  if (!command.example.empty()) {
    out += "\nExamples:\n";
    for (std::string_view line : command.examples()) out += fmt::format("  {}\n", line);
  }
  if (group) {
    Rows subs;
    for (const CommandEntry* c : subcommandsOf(command))
      if (!c->hidden) subs.emplace_back(std::string(c->name()), std::string(c->shortHelp));
    out += "\nAvailable Commands:\n" + table(subs);
  }
  out += "\nFlags:\n" + table(optionRows(command, false));
  if (Rows global = optionRows(command, true); !global.empty())
    out += "\nGlobal Flags:\n" + table(global);
  if (group) {
    out += fmt::format("\nUse \"{} [command] --help\" for more information about a command.\n",
                       commandLine(command));
  }
  return out;
}

std::string helpText(const CommandEntry& command) {
  std::string_view about = command.longHelp.empty() ? command.shortHelp : command.longHelp;
  std::string out;
  if (!about.empty()) {
    out += about;
    // Text with or without a final newline ends up with the same single blank line before the
    // usage; back() is valid because `about` is not empty.
    if (out.back() != '\n') out += "\n";
    out += "\n";
  }
  return out + usageText(command);
}

}  // namespace ferroxctl

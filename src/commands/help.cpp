/*
 * Builds the help and usage text of a command from the command and option tables. Sections are
 * appended in a fixed order, and those with nothing to show are left out. Rows of sub-commands and
 * options are collected first and then laid out together, because the column width depends on the
 * widest of them. Options of ancestor commands appear separately from the command's own.
 */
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

// A path is already complete, while a usage text starts at the command's own name and needs its
// parent in front: parent "guest" and usage "renew FILE" give "ferroxctl guest renew FILE".
std::string commandLine(const CommandEntry& command) {
  std::string_view words = command.usage.empty() ? command.path : command.usage;
  if (command.usage.empty() || command.parentPath().empty()) {
    return words.empty() ? "ferroxctl" : fmt::format("ferroxctl {}", words);
  }
  return fmt::format("ferroxctl {} {}", command.parentPath(), words);
}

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
  // Four spaces stand in for "-x, ", so the long names line up whether or not there is a short
  // one.
  std::string left = option.shortName ? fmt::format("-{}, ", option.shortName) : "    ";
  left += fmt::format("--{}", option.name);
  if (std::holds_alternative<std::string OptionValues::*>(option.field)) left += " string";
  return {left, fmt::format("{}{}", option.help, optionDefault(option))};
}

// The command itself does not count as its own ancestor. The walk compares each parent in turn and
// ends after the root, whose path is empty, or when a lookup finds nothing.
bool isAncestor(std::string_view ancestor, const CommandEntry& command) {
  for (const CommandEntry* c = &command; c && !c->path.empty();) {
    c = findCommand(c->parentPath());
    if (c && c->path == ancestor) return true;
  }
  return false;
}

// The help row goes with the command's own options alone, so it is not repeated under the global
// ones.
Rows optionRows(const CommandEntry& command, bool inherited) {
  Rows rows;
  if (!inherited) {
    std::string_view name = command.path.empty() ? "ferroxctl" : command.name();
    rows.emplace_back("-h, --help", fmt::format("help for {}", name));
  }
  for (const auto& option : optionTable()) {
    bool mine = option.command == command.path;
    if (inherited ? isAncestor(option.command, command) : mine) rows.push_back(optionRow(option));
  }
  return rows;
}

}  // namespace

std::string usageText(const CommandEntry& command) {
  const bool group = hasSubcommands(command);
  std::string out = "Usage:\n";
  out += fmt::format("  {}{}\n", commandLine(command), group ? " [command]" : " [flags]");
  if (!command.aliases.empty()) {
    // The command's own name leads the list, followed by its aliases in table order.
    std::vector<std::string_view> names{command.name()};
    names.insert(names.end(), command.aliases.begin(), command.aliases.end());
    out += fmt::format("\nAliases:\n  {}\n", fmt::join(names, ", "));
  }
  if (!command.example.empty()) out += fmt::format("\nExamples:\n  {}\n", command.example);
  if (group) {
    Rows subs;
    // Direct children only: deeper commands have another parent path. The root is skipped because
    // its empty path could otherwise make it its own child.
    for (const auto& c : commandTable())
      if (!c.path.empty() && c.parentPath() == command.path)
        subs.emplace_back(std::string(c.name()), std::string(c.shortHelp));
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

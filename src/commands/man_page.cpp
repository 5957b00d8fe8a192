#include "commands/man_page.hpp"

#include <fmt/format.h>

#include <string_view>

#include "commands/build_info.hpp"
#include "commands/command_tree.hpp"
#include "commands/help.hpp"

namespace ferroxctl {
namespace {

// `text` as roff reads it literally: backslashes and minus signs escaped, and
// no line starting with the control characters "." or "'".
std::string roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string optionItem(const OptionEntry& option) {
  std::string head = fmt::format("\\fB{}\\fR", roff(option.names()));
  if (option.takesValue()) head += fmt::format(" \\fI{}\\fR", option.valueName());
  std::string text(option.help);
  if (!option.choices.empty()) text += fmt::format(" One of: {}.", fmt::join(option.choices, ", "));
  if (option.required) text += " Required.";
  return fmt::format(".TP\n{}\n{}\n", head, roff(text));
}

std::string commandSection(const CommandEntry& command) {
  std::string title = commandLine(command);
  if (!command.argsUsage.empty()) title += fmt::format(" {}", command.argsUsage);
  std::string out = fmt::format(".SS \"{}\"\n", roff(title));
  std::string_view about = command.longHelp.empty() ? command.shortHelp : command.longHelp;
  if (!about.empty()) out += roff(about) + (about.ends_with('\n') ? "" : "\n");
  if (!command.aliases.empty())
    out += fmt::format(".PP\nAliases: {}\n",
                       roff(fmt::format("{}", fmt::join(command.aliases, ", "))));
  bool first = true;
  for (const OptionEntry* option : optionsOf(command)) {
    if (option->command != command.path) continue;  // listed where it is declared
    if (first) out += ".PP\nOptions (also of the commands below):\n";
    first = false;
    out += optionItem(*option);
  }
  if (!command.example.empty()) {
    out += ".PP\nExamples:\n.PP\n.RS\n.nf\n";
    for (std::string_view line : command.examples()) out += roff(line) + "\n";
    out += ".fi\n.RE\n";
  }
  return out;
}

}  // namespace

std::string manPage() {
  std::string out = fmt::format(
      ".TH FERROXCTL 1 \"{}\" \"ferroxctl {}\" \"User Commands\"\n"
      ".SH NAME\n"
      "ferroxctl \\- keep MORNA's accounts, groups and mail objects in line with KEL\n"
      ".SH SYNOPSIS\n"
      ".B ferroxctl\n"
      "\\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
      ".SH DESCRIPTION\n"
      "ferroxctl reads what should exist from YAML files, the People service and the mail "
      "configuration, compares it with what KEL's Active Directory and IAM API hold, shows the "
      "planned changes, asks, and makes them. An option works on the command that declares it "
      "and on every command below it, before or after their names; a text option takes its "
      "value as the next word or after \"=\".\n"
      ".SH OPTIONS\n",
      buildDate(), kVersion);
  for (const OptionEntry* option : optionsOf(*findCommand(""))) out += optionItem(*option);
  out += ".TP\n\\fB\\-h, \\-\\-help\\fR\nPrint the help of the command.\n";
  out += ".SH COMMANDS\n";
  for (const auto& command : commandTable())
    if (!command.path.empty() && !command.hidden) out += commandSection(command);
  out +=
      ".SH FILES\n"
      ".TP\n"
      ".I ~/.config/morna/ferroxctl/config.yaml\n"
      "The configuration (or the one in \\fB\\-\\-configDir\\fR); see \\fBferroxctl config\\fR.\n"
      ".TP\n"
      ".I ./tmp/\n"
      "The change reports of the syncs, in the working directory.\n"
      ".SH EXIT STATUS\n"
      "0 on success, 1 on any failure, 2 with \\fB\\-\\-detailedExitCode\\fR when changes are "
      "pending, 130 after an interrupt.\n";
  return out;
}

}  // namespace ferroxctl

/*
 * Works out what a shell can offer for the word being typed, and supplies the bash, zsh and fish
 * scripts that ask for it. The walk in completeCommandLine follows the earlier words down the
 * command table, then hands the typed word to a helper that lists option values, option names,
 * command names or arguments. The reply reaches the scripts as text: a mode line, then one
 * candidate per line. The mode names are spelled out both in completeCommand and in each script,
 * so they have to change together.
 */
#include "commands/completion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "commands/command_context.hpp"
#include "commands/command_tree.hpp"
#include "commands/config_command.hpp"
#include "support/console.hpp"

namespace ferroxctl {
namespace {

constexpr std::string_view kShells[] = {"bash", "zsh", "fish"};

// A lone "-" and an empty word are not options; the walk counts them as positional arguments.
bool isOptionWord(std::string_view w) { return w.size() > 1 && w[0] == '-'; }

// The option of `command` spelled `word` ("--fileName", "-f"), or nullptr.
const OptionEntry* optionNamed(const CommandEntry& command, std::string_view word) {
  // The match is exact and the first hit wins, so an option declared on the command itself comes
  // before an ancestor's of the same name.
  for (const OptionEntry* o : optionsOf(command)) {
    if (word == fmt::format("--{}", o->name)) return o;
    if (o->shortName && word == fmt::format("-{}", o->shortName)) return o;
  }
  return nullptr;
}

// bash hands "--name=value" over as "--name", "=", "value". Gives whether the
// typed word was so split: bash then completes the value alone.
bool joinEqualsSigns(std::vector<std::string>& words) {
  std::vector<std::string> joined;
  bool split = false;
  for (size_t i = 0; i < words.size(); ++i) {
    // Reset for each word, so the result speaks of the last word only: "--outputFormat", "=", "t"
    // becomes "--outputFormat=t" and gives true, but one more word after it gives false.
    split = false;
    if (words[i] == "=" && !joined.empty() && isOptionWord(joined.back())) {
      joined.back() += "=";
      // The value is consumed together with the "=". When "=" is the last word, the joined word
      // ends in "=" and its value is empty.
      if (i + 1 < words.size()) joined.back() += words[++i];
      split = true;
    } else {
      joined.push_back(words[i]);
    }
  }
  words = std::move(joined);
  return split;
}

void addMatching(Completion& c, std::string_view prefix, std::string_view typed,
                 std::string_view candidate) {
  // The prefix is not compared, only put in front of the result: prefix "--outputFormat=", typed
  // "n" and candidate "name" give "--outputFormat=name".
  if (candidate.starts_with(typed)) c.words.push_back(fmt::format("{}{}", prefix, candidate));
}

Completion valueOf(const OptionEntry& option, std::string_view prefix, std::string_view typed) {
  Completion c;
  // A fixed set of values takes precedence over the value kind. A text option without one yields
  // Words with an empty list, so nothing is suggested.
  if (!option.choices.empty()) {
    for (auto choice : option.choices) addMatching(c, prefix, typed, choice);
  } else if (option.value == ValueKind::File) {
    c.mode = Completion::Mode::Files;
  } else if (option.value == ValueKind::Folder) {
    c.mode = Completion::Mode::Folders;
  }
  return c;
}

Completion subcommandsMatching(const CommandEntry& command, std::string_view typed) {
  Completion c;
  for (const CommandEntry* sub : subcommandsOf(command)) {
    if (sub->hidden) continue;
    addMatching(c, "", typed, sub->name());
    for (auto alias : sub->aliases) addMatching(c, "", typed, alias);
  }
  return c;
}

Completion optionsMatching(const CommandEntry& command, std::string_view typed) {
  Completion c;
  addMatching(c, "", typed, "--help");
  for (const OptionEntry* o : optionsOf(command))
    addMatching(c, "", typed, fmt::format("--{}", o->name));
  // The caller comes here only with a word that starts with "-", so this holds for a bare "-".
  // From the second character on, only long names are offered.
  if (typed.size() < 2) {
    addMatching(c, "", typed, "-h");
    for (const OptionEntry* o : optionsOf(command))
      if (o->shortName) addMatching(c, "", typed, fmt::format("-{}", o->shortName));
  }
  return c;
}

Completion argumentOf(const CommandEntry& command, size_t given, std::string_view typed) {
  Completion c;
  // The key is completed only as the first argument; a later one falls through to the branches
  // below. Sub-commands, by contrast, are offered whatever the number of arguments already given.
  if ((command.path == "config get" || command.path == "config set") && given == 0) {
    for (const auto& key : configKeys()) addMatching(c, "", typed, key.name);
  } else if (command.path == "completion" && given == 0) {
    for (auto shell : kShells) addMatching(c, "", typed, shell);
  } else if (hasSubcommands(command)) {
    return subcommandsMatching(command, typed);
  }
  return c;
}

// The slice of COMP_WORDS ends at the word under the cursor, so later words are not sent. The
// newline test under "words" matters: with no candidates the reply is the mode line alone, the
// expansion would leave it unchanged, and "words" itself would be offered.
std::string bashScript() {
  return R"(# bash completion for ferroxctl. Load it with: source <(ferroxctl completion bash)
_ferroxctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} reply mode
  reply=$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null) || return 0
  mode=${reply%%$'\n'*}
  COMPREPLY=()
  case $mode in
    files) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
    folders) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
    words) [[ $reply == *$'\n'* ]] && mapfile -t COMPREPLY <<<"${reply#*$'\n'}" ;;
  esac
  return 0
}
complete -F _ferroxctl ferroxctl ferroxctl-sandbox
)";
}

// For files and folders, compset sets the "--name=" part aside so that the path after it is
// completed; word candidates already carry that part. The last line runs the function when the
// file was autoloaded under its name, and otherwise registers it.
std::string zshScript() {
  return R"(#compdef ferroxctl ferroxctl-sandbox
# zsh completion for ferroxctl. Load it with: source <(ferroxctl completion zsh)
# (or save it as _ferroxctl in a directory of $fpath).
_ferroxctl() {
  local -a reply
  reply=("${(@f)$(${words[1]} __complete "${(@)words[2,CURRENT]}" 2>/dev/null)}")
  case $reply[1] in
    files) compset -P '*='; _files ;;
    folders) compset -P '*='; _files -/ ;;
    words) (( $#reply > 1 )) && compadd -Q -- "${(@)reply[2,-1]}" ;;
  esac
}
if [[ $funcstack[1] == _ferroxctl ]]; then _ferroxctl "$@"; else compdef _ferroxctl ferroxctl ferroxctl-sandbox; fi
)";
}

// Here the words before the cursor and the current token are fetched separately and sent in that
// order. For paths the script cuts off "--name=" itself and puts it back before each result,
// because the program sends no candidates in those modes.
std::string fishScript() {
  return R"(# fish completion for ferroxctl. Load it with: ferroxctl completion fish | source
function __ferroxctl_complete
    set -l words (commandline -opc)
    set -l typed (commandline -ct)
    set -l reply ($words[1] __complete $words[2..-1] $typed 2>/dev/null)
    set -l value (string replace -r -- '^-[^=]*=' '' $typed)
    set -l prefix (string replace -- $value '' $typed)
    switch "$reply[1]"
        case files
            printf '%s\n' $prefix(__fish_complete_path $value)
        case folders
            printf '%s\n' $prefix(__fish_complete_directories $value)
        case words
            printf '%s\n' $reply[2..-1]
    end
end
complete -c ferroxctl -c ferroxctl-sandbox -f -a '(__ferroxctl_complete)'
)";
}

}  // namespace

Completion completeCommandLine(std::vector<std::string> words) {
  // Joining has to precede taking the last word; otherwise the typed word would be the bare value,
  // cut off from its option.
  const bool splitByBash = joinEqualsSigns(words);
  // With no words at all, complete an empty first word; back() on an empty vector is undefined.
  if (words.empty()) words.emplace_back();
  const std::string typed = words.back();
  words.pop_back();

  const CommandEntry* command = findCommand("");
  const CommandEntry* topic = command;  // the command "help" is asked about
  size_t given = 0;                     // positional arguments before the typed one
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (isOptionWord(w)) {
      const OptionEntry* o = optionNamed(*command, w);
      if (o && o->takesValue()) {
        // The typed word has already been removed, so an option in last place is still waiting for
        // its value, and that is what is being typed.
        if (i + 1 == words.size()) return valueOf(*o, "", typed);
        ++i;  // its value
      }
      // An unknown option is skipped alone, and so is "--name=value", which matches no option name
      // and already holds its value.
      continue;
    }
    // Words after "help" move the topic and leave the command alone, so options are still looked
    // up on "help". A word that names no sub-command leaves the topic where it was.
    if (command->path == "help") {
      if (const CommandEntry* sub = findSubcommand(*topic, w)) topic = sub;
      continue;
    }
    // A hidden command is not entered; its name counts as a positional argument, like an unknown
    // word.
    if (const CommandEntry* sub = findSubcommand(*command, w); sub && !sub->hidden) {
      command = sub;
      continue;
    }
    ++given;
  }
  if (typed.starts_with('-')) {
    if (auto eq = typed.find('='); eq != std::string::npos) {
      const OptionEntry* o = optionNamed(*command, std::string_view(typed).substr(0, eq));
      // Nothing can follow "=" for an unknown option or a flag.
      if (!o || !o->takesValue()) return {};
      // Bash replaces only the part after "=", so it gets the bare value; elsewhere the whole word
      // is replaced and the option must be repeated in each candidate.
      const std::string_view prefix = splitByBash ? "" : std::string_view(typed).substr(0, eq + 1);
      return valueOf(*o, prefix, std::string_view(typed).substr(eq + 1));
    }
    return optionsMatching(*command, typed);
  }
  if (command->path == "help") return subcommandsMatching(*topic, typed);
  return argumentOf(*command, given, typed);
}

Result<std::string> completionScript(std::string_view shell) {
  if (shell == "bash") return bashScript();
  if (shell == "zsh") return zshScript();
  if (shell == "fish") return fishScript();
  return fail("unknown shell \"{}\": completion is written for bash, zsh and fish", shell);
}

Result<void> completionCommand(CommandContext& ctx) {
  // Needs at least one argument: at(0) throws on an empty list. For an unknown shell the error is
  // returned before anything is printed.
  auto script = completionScript(ctx.args.at(0));
  if (!script) return std::unexpected(script.error());
  ctx.console.out() << *script;
  return {};
}

Result<void> completeCommand(CommandContext& ctx) {
  const Completion c = completeCommandLine(ctx.args);
  switch (c.mode) {
    case Completion::Mode::Files:
      ctx.console.out() << "files\n";
      break;
    case Completion::Mode::Folders:
      ctx.console.out() << "folders\n";
      break;
    case Completion::Mode::Words:
      // The mode line is printed even when no words follow, so the scripts can always branch on
      // the first line.
      ctx.console.out() << "words\n";
      for (const auto& w : c.words) ctx.console.out() << w << "\n";
      break;
  }
  return {};
}

}  // namespace ferroxctl

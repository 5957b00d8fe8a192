// Shell completion as each shell runs it, in a working directory with a file
// and folders. bash: the script `completion bash` prints is loaded, bash's own
// `complete -p` names the function it registered for ferroxctl, and that
// function is called as bash calls it for a partial command line. zsh: an
// interactive zsh on a pseudo-terminal of zsh's own (zsh/zpty) loads compsys
// and the script, the partial line is typed and Tab pressed; a wrapper around
// compadd records what reaches zsh's list of matches. fish: the script is
// loaded and fish's own `complete -C` completes the partial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "testing/process.hpp"

namespace {

using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

class BashCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "lists");
    std::filesystem::create_directories(work / "logs");
    ferroxtest::spit(work / "lots.yaml", "[]\n");
  }

  // What bash offers for the last of `words` (the words after the program).
  Strings complete(const Strings& words) {
    const std::string script = R"(
source <("$FERROXCTL" completion bash) || exit 3
fn=$(complete -p ferroxctl | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$fn" ] || exit 4
COMP_WORDS=("$FERROXCTL" "$@")
COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$fn" ferroxctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";
    Strings argv{"/bin/bash", "-c", script, "bash"};
    argv.insert(argv.end(), words.begin(), words.end());
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.env = {{"HOME", work.path()}, {"FERROXCTL", requiredEnv("FERROXCTL_BIN")}};
    auto r = ferroxtest::runProcess(argv, o);
    EXPECT_EQ(r.status, 0) << r.err;
    Strings offered;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) offered.push_back(line);
    std::sort(offered.begin(), offered.end());
    return offered;
  }

  ferroxtest::TempDir work;
};

TEST_F(BashCompletion, PartialCommandLinesCompleteFromTheCommandTable) {
  const std::vector<std::pair<Strings, Strings>> cases = {
      {{"sy"}, {"sync"}},
      {{"sync", "dis"}, {"distributionlist", "distributionlists"}},
      {{"sync", "dbls", "--dry"}, {"--dryRun"}},
      {{"get", "kelgroup", "-o", ""}, {"json", "name", "table", "yaml"}},
      // bash splits "--outputFormat=j" at the "=" into three words.
      {{"describe", "--outputFormat", "=", "j"}, {"json"}},
      {{"sync", "dbl", "-f", ""}, {"lists", "logs"}},
      {{"sync", "kelgroup", "-f", "lo"}, {"logs", "lots.yaml"}},
      {{"help", "sync", "mailb"}, {"mailbox"}},
      {{"config", "set", "smtpP"}, {"smtpPassword"}},
      {{"version", "extra", ""}, {}},
  };
  for (const auto& [words, offered] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(complete(words), offered);
  }
  EXPECT_FALSE(std::filesystem::exists(work / ".config")) << "completion runs no start-up hook";
}

// The working directory of the bash cases; zsh and fish find ferroxctl on the
// PATH, as an operator's shell does.
class ShellCompletion : public BashCompletion {
 protected:
  void SetUp() override {
    BashCompletion::SetUp();
    std::filesystem::create_directories(bin.path());
    std::filesystem::create_symlink(requiredEnv("FERROXCTL_BIN"), bin / "ferroxctl");
  }

  Strings run(const Strings& argv) {
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.env = {{"HOME", work.path()}, {"PATH", bin.path() + ":" + requiredEnv("PATH")}};
    auto r = ferroxtest::runProcess(argv, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "") << "the script loads and completes without a complaint";
    Strings offered;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('\t'));  // fish: a description after a tab
      if (!line.empty()) offered.push_back(line);
    }
    std::sort(offered.begin(), offered.end());
    // zsh's _files adds a folder once per file pattern it tries; its list shows it once.
    offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
    return offered;
  }

  // What zsh's completion system adds to its matches when Tab is pressed after `typed`.
  Strings zsh(const std::string& typed) {
    // Keys are typed ahead while the terminal may still be in cooked mode, so
    // none of them is one the terminal itself acts on (^U, ^C); the line is
    // turned into a comment (^A #) and entered; the marker printed next says
    // that every key before it was handled.
    const std::string script = R"(
zmodload zsh/zpty || exit 3
capture=$(mktemp) || exit 3
zpty -b z zsh -f -i || exit 3
zpty -w z "PS1=''; RPS1=''; setopt interactivecomments; bindkey '^I' complete-word"
zpty -w z "autoload -Uz compinit && compinit -u -D && source <(ferroxctl completion zsh) || exit 3"
zpty -w z "compadd() { if (( \${@[(I)-[OAD]]} )); then builtin compadd \"\$@\"; return; fi;
  local -a m; builtin compadd -A m \"\$@\"; (( \$#m )) && print -rl -- \$m >>| $capture;
  builtin compadd \"\$@\"; }"
zpty -w -n z "$1"$'\t\x01#\n'
zpty -w z 'print -r -- done$((40+2))'
zpty -r z line '*done42*' || exit 5
zpty -d z
cat $capture; rm -f $capture
)";
    return run({"/usr/bin/env", "zsh", "-f", "-c", script, "zsh", typed});
  }

  // What fish's `complete -C` offers for `typed`.
  Strings fish(const std::string& typed) {
    return run({"/usr/bin/env", "fish", "--no-config", "-c",
                "ferroxctl completion fish | source; or exit 3; complete -C $argv[1]", typed});
  }

  ferroxtest::TempDir bin;
};

TEST_F(ShellCompletion, ZshAndFishCompletePartialCommandLinesFromTheCommandTable) {
  struct Case {
    std::string typed;
    Strings zsh, fish;
  };
  const std::vector<Case> cases = {
      {"ferroxctl sy", {"sync"}, {"sync"}},
      {"ferroxctl sync dis",
       {"distributionlist", "distributionlists"},
       {"distributionlist", "distributionlists"}},
      {"ferroxctl sync dbls --dry", {"--dryRun"}, {"--dryRun"}},
      {"ferroxctl get kelgroup -o ",
       {"json", "name", "table", "yaml"},
       {"json", "name", "table", "yaml"}},
      {"ferroxctl describe --outputFormat=j", {"--outputFormat=json"}, {"--outputFormat=json"}},
      {"ferroxctl sync dbl -f ", {"lists", "logs"}, {"lists/", "logs/"}},
      {"ferroxctl sync kelgroup -f lo", {"logs", "lots.yaml"}, {"logs/", "lots.yaml"}},
      // zsh keeps the option before "=" aside (compset -P) and matches the file name alone.
      {"ferroxctl sync kelgroup --fileName=lo",
       {"logs", "lots.yaml"},
       {"--fileName=logs/", "--fileName=lots.yaml"}},
      {"ferroxctl help sync mailb", {"mailbox"}, {"mailbox"}},
      {"ferroxctl config set smtpP", {"smtpPassword"}, {"smtpPassword"}},
      {"ferroxctl version extra ", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(zsh(c.typed), c.zsh) << "zsh";
    EXPECT_EQ(fish(c.typed), c.fish) << "fish";
  }
  // (fish makes its own folder in ~/.config.)
  EXPECT_FALSE(std::filesystem::exists(work / ".config/morna"))
      << "completion runs no start-up hook";
}

TEST_F(BashCompletion, UnknownShellIsRefused) {
  ferroxtest::ProcessOptions o;
  o.env = {{"HOME", work.path()}};
  auto r = ferroxtest::runProcess({requiredEnv("FERROXCTL_BIN"), "completion", "tcsh"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("unknown shell \"tcsh\": completion is written for bash, zsh and fish\n"))
      << r.out;
}

}  // namespace

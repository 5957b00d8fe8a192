// Shell completion as bash runs it: the script `completion bash` prints is
// loaded, bash's own `complete -p` names the function it registered for
// ferroxctl, and that function is called as bash calls it for a partial
// command line, in a working directory with a file and folders.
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

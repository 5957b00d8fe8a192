/*
 * Checks completion against the program's real command and option tables, not a fixture, so adding
 * or renaming a command, alias or option can change the expected lists. One table-driven test
 * covers the walk over the words; the other pins the error for a shell that has no script.
 */
#include "commands/completion.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

using Mode = Completion::Mode;
using Words = std::vector<std::string>;

// What the shell offers for the last word, from the tables: the walk over the
// earlier words skips options and their values, follows aliases, and "help"
// completes the command it is asked about.
TEST(Completion, OffersWhatTheTablesAllowAtEachWord) {
  // The last word of `line` is the one being typed; an empty string there stands for a cursor
  // after a space. For files and folders `words` stays empty, since the shell lists the paths
  // itself.
  struct Case {
    Words line;
    Mode mode;
    Words words;
  };
  // Candidates are compared in order, and that order is the tables', not the alphabet's: "yaml"
  // precedes "json". The two "=" spellings differ on purpose: "--outputFormat=n" gives back the
  // whole word, the split form only "table". After "-f lists" the option has its value, so the
  // next word no longer asks for a folder.
  const std::vector<Case> cases = {
      {{"sy"}, Mode::Words, {"sync"}},
      {{"de"}, Mode::Words, {"delete-dbl", "describe"}},
      {{"sync", "d"}, Mode::Words, {"dbl", "distributionlist", "dbls", "distributionlists"}},
      {{"sync", "mailinglist"}, Mode::Words, {"mailinglist", "mailinglist-members"}},
      {{"--configDir", "x", "sync", "k"}, Mode::Words, {"kelgroup", "kelgroups"}},
      {{"sync", "dbls", "--dr"}, Mode::Words, {"--dryRun"}},
      {{"get", "dbl", "--o"}, Mode::Words, {"--outputFormat"}},
      {{"get", "dbl", "-o", ""}, Mode::Words, {"yaml", "json", "name", "table"}},
      {{"describe", "kelgroup", "x", "--outputFormat", "j"}, Mode::Words, {"json"}},
      {{"get", "contact", "--outputFormat=n"}, Mode::Words, {"--outputFormat=name"}},
      {{"get", "contact", "--outputFormat", "=", "t"}, Mode::Words, {"table"}},
      {{"sync", "dbl", "-f", ""}, Mode::Folders, {}},
      {{"sync", "smb", "--fileName=da"}, Mode::Folders, {}},
      {{"sync", "kelgroup", "-f", ""}, Mode::Files, {}},
      {{"sync", "mailbox", "--specialMailConfig", "x"}, Mode::Files, {}},
      {{"--configDir", ""}, Mode::Folders, {}},
      {{"renew", "-u", ""}, Mode::Words, {}},
      {{"sync", "dbl", "-f", "lists", ""}, Mode::Words, {}},
      {{"help", "sync", "m"},
       Mode::Words,
       {"mailbox", "mailinglist", "ml", "mailing-list", "mailinglist-members"}},
      {{"help", "c"}, Mode::Words, {"create", "config", "completion"}},
      {{"config", "set", "ad"}, Mode::Words, {"adUsername", "adPassword"}},
      {{"config", "get", "adUsername", ""}, Mode::Words, {}},
      {{"completion", ""}, Mode::Words, {"bash", "zsh", "fish"}},
      {{"version", "-"},
       Mode::Words,
       {"--help", "--insecure", "--address", "--peopleAddress", "--resourcesAddress", "--configDir",
        "--verbose", "--version", "-h", "-A", "-v", "-V"}},
      {{"__comp"}, Mode::Words, {}},  // the shells' own entry is not offered
  };
  for (const auto& c : cases) {
    // A failed expectation does not stop the loop, so the trace tells which line it belongs to.
    SCOPED_TRACE(::testing::PrintToString(c.line));
    const Completion got = completeCommandLine(c.line);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.words, c.words);
  }
}

TEST(Completion, ScriptOfAnotherShellIsRefused) {
  auto refused = completionScript("tcsh");
  // Stops here on a script, because error() may only be read from a failed result.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "unknown shell \"tcsh\": completion is written for bash, zsh and fish");
}

}  // namespace
}  // namespace ferroxctl

#include "commands/rehearsal_line.hpp"

#include <gtest/gtest.h>

#include "commands/command_line.hpp"
#include "commands/command_tree.hpp"
#include "commands/options.hpp"

namespace ferroxctl {
namespace {

using Words = std::vector<std::string>;

// A rehearsal's command line gives the sync's options back as the sync's own
// command line: what the sync is then handed is exactly what the operator
// gave, with files found where the operator stands.
TEST(RehearsedSyncWords, GiveTheSyncTheOptionsTheOperatorGave) {
  struct Case {
    std::string name;
    Words line, sync;
  } cases[] = {
      {"defaults only", {"rehearse", "sync", "kelgroup"}, {"sync", "kelgroup"}},
      {"a relative folder is made absolute",
       {"rehearse", "sync", "dbls", "-f", "data/../data/distribution-lists"},
       {"sync", "dbl", "--fileName=/home/op/data/distribution-lists"}},
      {"an absolute file stays, switches and texts follow",
       {"rehearse", "sync", "mailbox", "--doNotSendEmails", "-f", "/etc/mail.yaml", "--parallel",
        "4", "--detailedExitCode"},
       {"sync", "mailbox", "--doNotSendEmails", "--mailServiceFile=/etc/mail.yaml",
        "--detailedExitCode", "--parallel=4"}},
      {"the rehearsal's own and the program's options stay out",
       {"rehearse", "sync", "contact", "-f", "c.yaml", "--keep", "--snapshot", "snap",
        "--configDir", "cfg", "--address", "kel.example:1", "--sandboxDir", "sb"},
       {"sync", "contact", "--fileName=/home/op/c.yaml"}},
      {"-v goes on to the runs",
       {"rehearse", "sync", "smb", "-v", "-f", "/s"},
       {"sync", "smb", "--fileName=/s", "--verbose"}},
      {"arguments after --",
       {"rehearse", "sync", "smb", "-f", "/s", "--", "x"},
       {"sync", "smb", "--fileName=/s", "--", "x"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionValues values = OptionValues::defaults();
    auto parsed = parseCommandLine(c.line, values);
    ASSERT_EQ(parsed.kind, ParsedCommandLine::Kind::Run) << parsed.error;
    Words words = rehearsedSyncWords(*parsed.command, values, parsed.args, "/home/op");
    EXPECT_EQ(words, c.sync);

    // The sync parses them into the same values of its options.
    OptionValues again = OptionValues::defaults();
    auto sync = parseCommandLine(words, again);
    ASSERT_EQ(sync.kind, ParsedCommandLine::Kind::Run) << sync.error;
    EXPECT_EQ(std::string(sync.command->path), std::string(parsed.command->path).substr(9));
    EXPECT_EQ(again.detailedExitCode, values.detailedExitCode);
    EXPECT_EQ(again.parallel, values.parallel);
    EXPECT_EQ(again.doNotSendEmails, values.doNotSendEmails);
    EXPECT_EQ(again.verbose, values.verbose);
  }
}

// What a rehearsal decides itself, and the syncs that only write files, are
// refused as the parser refuses any unknown word.
TEST(RehearsedSyncWords, TheRehearsalRefusesWhatItDecidesItself) {
  for (const Words& line : {Words{"rehearse", "sync", "dbl", "-f", "d", "--dryRun"},
                            Words{"rehearse", "sync", "dbl", "-f", "d", "--skipConfirmation"},
                            Words{"rehearse", "sync", "smb", "--actionLevelConfirmation"},
                            Words{"rehearse", "sync", "smb", "--noBrowser"},
                            Words{"rehearse", "sync", "mailinglist", "-f", "m.yaml"}}) {
    OptionValues values = OptionValues::defaults();
    auto parsed = parseCommandLine(line, values);
    EXPECT_EQ(parsed.kind, ParsedCommandLine::Kind::UsageError) << line.back();
  }
}

}  // namespace
}  // namespace ferroxctl

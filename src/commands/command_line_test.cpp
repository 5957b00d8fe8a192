#include "commands/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ranges>
#include <set>

#include "commands/command_actions.hpp"
#include "commands/command_tree.hpp"
#include "commands/options.hpp"
#include "support/console.hpp"
#include "testing/command_context.hpp"

namespace ferroxctl {
namespace {

using Kind = ParsedCommandLine::Kind;

// One accepted line and its outcome. expectOptions edits a fresh set of defaults, so a case names
// only the fields that change.
struct ParseCase {
  std::vector<std::string> words;
  std::string path;
  std::vector<std::string> args;
  std::function<void(OptionValues&)> expectOptions;  // applied to the defaults
};

class CommandLine : public ::testing::Test {
 protected:
  // Parses into a fresh set of defaults, as every run of the program does.
  ParsedCommandLine parse(const std::vector<std::string>& words) {
    values = OptionValues::defaults();
    return parseCommandLine(words, values);
  }
  OptionValues values;
};

// Each line selects a command and sets exactly the expected option values:
// shared names write one field, persistent options work before and after the
// sub-command name, and commands that do not declare an option keep its default.
TEST_F(CommandLine, SelectsCommandAndWritesSharedOptionValues) {
  const std::vector<ParseCase> cases = {
      {{"sync", "dbl", "--dryRun", "-f", "lists"},
       "sync dbl",
       {},
       [](OptionValues& o) {
         o.dryRun = true;
         o.fileName = "lists";
       }},
      {{"sync", "--skipConfirmation", "distributionlists", "--fileName=lists"},
       "sync dbl",
       {},
       [](OptionValues& o) {
         o.skipConfirmation = true;
         o.fileName = "lists";
       }},
      {{"sync", "dbl", "--dryRun=false"}, "sync dbl", {}, [](OptionValues&) {}},
      {{"sync", "mailbox", "-f", "m.yaml", "--doNotSendEmails"},
       "sync mailbox",
       {},
       [](OptionValues& o) {
         o.mailServiceFile = "m.yaml";
         o.doNotSendEmails = true;
       }},
      {{"sync", "smb", "--mailServiceFile", "s.yaml", "-f", "smb"},
       "sync smb",
       {},
       [](OptionValues& o) {
         o.mailServiceFile = "s.yaml";
         o.fileName = "smb";
       }},
      {{"sync", "contact", "--doNotBlockOnFerrox"},
       "sync contact",
       {},
       [](OptionValues& o) { o.doNotBlockOnFerrox = true; }},
      {{"sync", "kelgroups", "-f", "a", "-f", "b"},
       "sync kelgroup",
       {},
       [](OptionValues& o) { o.fileName = "b"; }},
      {{"sync", "ml", "--sympaLocalOutputDir", "out"},
       "sync mailinglist",
       {},
       [](OptionValues& o) { o.sympaLocalOutputDir = "out"; }},
      {{"sync", "mailinglist-members", "--sympaLocalOutputDir", "out"},
       "sync mailinglist-members",
       {},
       [](OptionValues& o) { o.sympaLocalOutputDir = "out"; }},
      {{"describe", "-o", "json", "mailinglist", "morna-dbl-17"},
       "describe mailinglist",
       {"morna-dbl-17"},
       [](OptionValues& o) { o.outputFormat = "json"; }},
      {{"describe", "kelgroup", "morna-it", "--outputFormat=json"},
       "describe kelgroup",
       {"morna-it"},
       [](OptionValues& o) { o.outputFormat = "json"; }},
      {{"get", "contact", "-d", "club.example", "-ojson"},
       "get contact",
       {},
       [](OptionValues& o) {
         o.domain = "club.example";
         o.outputFormat = "json";
       }},
      {{"get", "kelgroup"}, "get kelgroup", {}, [](OptionValues&) {}},
      {{"delete-dbl", "morna-dbl-1", "morna-dbl-2", "--", "-x"},
       "delete-dbl",
       {"morna-dbl-1", "morna-dbl-2", "-x"},
       [](OptionValues&) {}},
      {{"reset-password", "jdoe", "--doNotBlockOnFerrox", "--doNotSendEmails"},
       "reset-password",
       {"jdoe"},
       [](OptionValues& o) {
         o.doNotBlockOnFerrox = true;
         o.doNotSendEmails = true;
       }},
      {{"renew", "-u", "gst", "-e", "31.03.2027"},
       "renew",
       {},
       [](OptionValues& o) {
         o.username = "gst";
         o.expirationDate = "31.03.2027";
       }},
      {{"create", "guest", "-f", "g.csv", "-v"},
       "create guest",
       {},
       [](OptionValues& o) {
         o.fileName = "g.csv";
         o.verbose = true;
       }},
      {{"--insecure", "version", "--configDir", "/cfg", "-A", "h:1", "--peopleAddress=p:2",
        "--resourcesAddress", "r:3"},
       "version",
       {},
       [](OptionValues& o) {
         o.insecure = true;
         o.configDir = "/cfg";
         o.address = "h:1";
         o.peopleAddress = "p:2";
         o.resourcesAddress = "r:3";
       }},
      {{"import-resources"}, "import-resources", {}, [](OptionValues&) {}},
      {{"describe", "kelgroup", "--", "-odd-name"},
       "describe kelgroup",
       {"-odd-name"},
       [](OptionValues&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ParsedCommandLine parsed = parse(c.words);
    ASSERT_EQ(parsed.kind, Kind::Run) << parsed.error;
    EXPECT_EQ(parsed.command->path, c.path);
    EXPECT_EQ(parsed.args, c.args);
    OptionValues expected = OptionValues::defaults();
    c.expectOptions(expected);
    EXPECT_TRUE(values == expected);
  }
}

TEST_F(CommandLine, RefusesWhatTheTreeDoesNotDeclare) {
  const std::vector<std::vector<std::string>> lines = {
      {"sync", "foo"},                     // no positional arguments on sync
      {"create", "guests"},                // nor on create
      {"describe", "mailinglist"},         // exactly one
      {"describe", "kelgroup", "a", "b"},  // exactly one
      {"describe", "kelgroup", "a", "--", "b"},
      {"sync", "--", "dbl"},
      {"get", "dbl", "--domain", "x"},  // declared on get contact only
      {"get", "dbl", "-o", "xml"},      // not one of the output formats
      {"describe", "kelgroup", "a", "-o", ""},
      {"sync", "kelgroup", "--outputPasswords"},  // declared on sync mailbox only
      {"create", "guest", "--dryRun"},            // declared on sync only
      {"sync", "smb", "-f"},                      // text option without its value
      {"frobnicate"},                             // no such command
      {"version", "--noSuchOption"},
      {"delete-dbl"},      // at least one list name
      {"reset-password"},  // at least one account
      {"help", "sync", "nothing"},
  };
  for (const auto& words : lines) {
    SCOPED_TRACE(::testing::PrintToString(words));
    ParsedCommandLine parsed = parse(words);
    EXPECT_EQ(parsed.kind, Kind::UsageError);
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST_F(CommandLine, HelpOptionAndHelpCommandSelectTheCommandTheyName) {
  for (const auto& [words, path] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-h"}, ""},
           {{"sync", "--help"}, "sync"},
           {{"sync", "dbls", "-h"}, "sync dbl"},
           {{"describe", "mailinglist", "--help"}, "describe mailinglist"},
           {{"help"}, ""},
           {{"help", "sync"}, "sync"},
           {{"help", "sync", "dbls"}, "sync dbl"},
           {{"--configDir", "help", "help", "get", "contact"}, "get contact"},
           {{"help", "delete-dbl"}, "delete-dbl"},
           {{"help", "help"}, "help"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    ParsedCommandLine parsed = parse(words);
    EXPECT_EQ(parsed.kind, Kind::Help) << parsed.error;
    EXPECT_EQ(parsed.command->path, path);
  }
}

// A mistyped name is answered with the name as typed, the command it was
// given to and, within two edits, the name meant; a value given with "=" to
// an unknown option is never repeated.
TEST_F(CommandLine, UnknownNamesAreRefusedWithTheNearestKnownOne) {
  struct Case {
    std::vector<std::string> words;
    std::string path;  // the command the refusal is about
    std::string error;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {{"snyc", "dbl"}, "", R"(unknown command "snyc" for "ferroxctl")", "Did you mean sync?"},
      {{"sync", "dbll"},
       "sync",
       R"(unknown command "dbll" for "ferroxctl sync")",
       "Did you mean dbl?"},
      {{"sync", "distributionlsits"},
       "sync",
       R"(unknown command "distributionlsits" for "ferroxctl sync")",
       "Did you mean distributionlists?"},
      {{"frobnicate"}, "", R"(unknown command "frobnicate" for "ferroxctl")", ""},
      {{"help", "descrbe"},
       "",
       R"(unknown command "descrbe" for "ferroxctl")",
       "Did you mean describe?"},
      {{"sync", "dbl", "--dryrun"}, "sync dbl", "unknown flag: --dryrun", "Did you mean --dryRun?"},
      {{"sync", "dbl", "--fileNme=hunter2"},
       "sync dbl",
       "unknown flag: --fileNme",
       "Did you mean --fileName?"},
      {{"get", "contact", "--domian", "x"},
       "get contact",
       "unknown flag: --domian",
       "Did you mean --domain?"},
      {{"version", "--no-such-option"}, "version", "unknown flag: --no-such-option", ""},
      {{"get", "kelgroup", "-x"}, "get kelgroup", "unknown flag: -x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ParsedCommandLine parsed = parse(c.words);
    ASSERT_EQ(parsed.kind, Kind::UsageError);
    EXPECT_EQ(parsed.command->path, c.path);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.hint, c.hint);
  }
}

// Every example a help text shows is a line the tool accepts as it stands:
// it selects the command it illustrates (or one below it) and gives every
// option that command needs. Every command the operator runs shows one.
TEST_F(CommandLine, EveryHelpExampleIsAcceptedAsItStands) {
  size_t examples = 0;
  for (const auto& command : commandTable()) {
    if (!command.path.empty() && !hasSubcommands(command) && !command.hidden) {
      EXPECT_FALSE(command.example.empty()) << command.path << " shows no example";
    }
    for (std::string_view example : command.examples()) {
      SCOPED_TRACE(std::string(example));
      ++examples;
      std::vector<std::string> words;
      for (auto word : std::views::split(example, ' '))
        words.emplace_back(word.begin(), word.end());
      ASSERT_EQ(words.front(), "ferroxctl");
      words.erase(words.begin());
      ParsedCommandLine parsed = parse(words);
      ASSERT_NE(parsed.kind, Kind::UsageError) << parsed.error;
      if (parsed.kind == Kind::Help) {
        EXPECT_EQ(command.path, "help");
        continue;
      }
      const std::string_view selected = parsed.command->path;
      EXPECT_TRUE(command.path.empty() || selected == command.path ||
                  selected.starts_with(std::string(command.path) + " "))
          << "selects " << selected;
      for (const OptionEntry* option : optionsOf(*parsed.command)) {
        const auto* text = std::get_if<std::string OptionValues::*>(&option->field);
        if (option->required && text) {
          EXPECT_FALSE((values.**text).empty()) << option->name;
        }
      }
    }
  }
  EXPECT_GE(examples, commandTable().size() - 4);  // the groups may show none of their own
}

TEST(CommandTree, RegistersCommandsInTableOrder) {
  std::map<std::string_view, std::vector<std::string_view>> children;
  for (const auto& c : commandTable())
    if (!c.path.empty()) children[c.parentPath()].push_back(c.name());
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(children[""],
            (Names{"version", "update", "create", "renew", "delete-dbl", "reset-password", "sync",
                   "get", "describe", "import-resources", "config", "snapshot", "rehearse",
                   "completion", "__complete", "help"}));
  EXPECT_EQ(children["config"], (Names{"path", "get", "set"}));
  EXPECT_EQ(children["create"], (Names{"guest"}));
  EXPECT_EQ(children["sync"], (Names{"dbl", "mailbox", "smb", "kelgroup", "mailinglist",
                                     "mailinglist-members", "contact"}));
  // Every sync that changes the institution, and no other, has its rehearsal.
  EXPECT_EQ(children["rehearse"], (Names{"sync"}));
  EXPECT_EQ(children["rehearse sync"], (Names{"dbl", "mailbox", "smb", "kelgroup", "contact"}));
  EXPECT_EQ(children["get"], (Names{"dbl", "kelgroup", "contact"}));
  EXPECT_EQ(children["describe"], (Names{"mailinglist", "kelgroup"}));
}

// The action table and the tree are edited by different people: every leaf
// must have exactly one entry and every entry must name a leaf. The parser
// answers "help" itself.
TEST(CommandTree, ActionTableCoversExactlyTheLeaves) {
  std::multiset<std::string_view> leaves, bound;
  for (const auto& c : commandTable())
    if (!c.path.empty() && !hasSubcommands(c) && c.path != "help") leaves.insert(c.path);
  for (const auto& b : commandActions()) bound.insert(b.path);
  EXPECT_EQ(bound, leaves);
}

TEST(CommandTree, UnboundCommandFailsAsNotBuilt) {
  ferroxtest::CommandWorld world;
  CommandContext context = world.context({}, "sync nothing");
  auto result = actionFor("sync nothing")(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "ferroxctl sync nothing is not built yet");
  EXPECT_EQ(world.console.output(), "");
}

}  // namespace
}  // namespace ferroxctl

// The command frame as an operator meets it: status, standard output and
// error, and the configuration file. Every run gets a fresh home directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>

#include "testing/process.hpp"

namespace {

using ferroxtest::freshUpdateCheckLine;
using ferroxtest::modeOf;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using ferroxtest::spit;
using ferroxtest::TempDir;

// GoogleTest builds a new fixture object for each test, so no test sees another's configuration
// file. Runs within one test do share the home directory, and several tests depend on that: the
// first run writes the file and a later run reads it back.
class Frame : public ::testing::Test {
 protected:
  // A child process inherits the umask, so it is pinned here to keep the exact mode checks
  // independent of the caller's shell. With 022 a directory created as 0744 stays 0744, while
  // under 077 it would come out as 0700.
  void SetUp() override { umask(022); }

  // Takes the words by value because the program's path is put in front of them. The path and the
  // sandbox setting both come from environment variables the test run has to supply. HOME points
  // into the temporary directory, which is what makes the default configuration path land there.
  ProcessResult run(std::vector<std::string> words) {
    words.insert(words.begin(), requiredEnv("FERROXCTL_SANDBOX_BIN"));
    ferroxtest::ProcessOptions o;
    o.cwd = home.path();
    o.env = {{"HOME", home.path()}, {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")}};
    return ferroxtest::runProcess(words, o);
  }

  // Has to match the default the program shows in its own help, ~/.config/morna/ferroxctl, with
  // HOME standing for the tilde.
  std::string configDir() const { return home / ".config/morna/ferroxctl"; }
  std::string configFile() const { return configDir() + "/config.yaml"; }

  TempDir home;
};

TEST_F(Frame, FirstRunCreatesDirectoryAndEmptyOwnerOnlyFile) {
  auto r = run({"version"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The first run also makes the day's update check (the sandbox's build is this one).
  EXPECT_EQ(r.out.substr(r.out.find("already up-to-date")),
            "already up-to-date\nferroxctl: 0.0.2\n");
  EXPECT_EQ(r.err, "");
  // Both the outer and the innermost folder are checked, since neither exists beforehand and the
  // run has to create the whole chain.
  EXPECT_EQ(modeOf(home / ".config"), 0744u);
  EXPECT_EQ(modeOf(configDir()), 0744u);
  EXPECT_EQ(modeOf(configFile()), 0600u);
  // A file with no content would load as a null node, so the map check also proves that something
  // was written back after the run.
  YAML::Node doc = YAML::LoadFile(configFile());
  EXPECT_TRUE(doc.IsMap());
  EXPECT_EQ(doc.size(), 1u);  // only the time of that check
  EXPECT_TRUE(doc["last_update_check"]);
}

// Covers the option before the command with its value as a separate word, and after the command
// joined by "=". The first folder also has a missing parent, a, which must be created on the way.
TEST_F(Frame, ConfigDirOptionReplacesTheHomeDirectory) {
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--configDir", home / "a/b", "version"}, {"version", "--configDir=" + home / "c"}}) {
    auto r = run(words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  EXPECT_TRUE(std::filesystem::exists(home / "a/b/config.yaml"));
  EXPECT_TRUE(std::filesystem::exists(home / "c/config.yaml"));
  // Guards against the default location being created in addition to the one asked for.
  EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

TEST_F(Frame, KeysAreWrittenBackInLowerCaseWithTheirValues) {
  // The values are ones that careless rewriting would damage. In adPassword the ": " and " #" are
  // YAML syntax when unquoted and the trailing blank would be trimmed; 0012 could lose its zeros
  // as a number; an empty value without quotes would read back as null.
  spit(configFile(),
       "# operator's notes\n"
       "IAMUsername: alice\n"
       "adPassword: 'p: #1 \"x\" '\n"
       "SMTPFROMEMAILADDRESS: it@morna.example\n"
       "ldapBindPassword: '0012'\n"
       "iamPassword: ''\n");
  // Starts from a mode that others can read, so the 0600 expected below can only come from the run
  // tightening it.
  chmod(configFile().c_str(), 0644);
  auto r = run({"version"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(modeOf(configFile()), 0600u);
  const std::string text = slurp(configFile());
  // The file is loaded and written out anew, not edited in place, so comments do not survive.
  EXPECT_EQ(text.find("operator's notes"), std::string::npos) << text;
  YAML::Node doc = YAML::Load(text);
  std::map<std::string, std::string> written;
  for (const auto& kv : doc) written[kv.first.as<std::string>()] = kv.second.as<std::string>();
  // erase returns how many entries it removed, so one call both proves the key is present and
  // takes out its changing value before the exact comparison.
  EXPECT_EQ(written.erase("last_update_check"), 1u);  // the day's update check
  EXPECT_EQ(written,
            (std::map<std::string, std::string>{{"iamusername", "alice"},
                                                {"adpassword", "p: #1 \"x\" "},
                                                {"smtpfromemailaddress", "it@morna.example"},
                                                {"ldapbindpassword", "0012"},
                                                {"iampassword", ""}}));
  // The rewritten file reads the same again.
  ASSERT_EQ(run({"version"}).status, 0);
  // Equality covers the last_update_check line too, so the second run must neither reformat the
  // file nor renew that time.
  EXPECT_EQ(slurp(configFile()), text);
}

TEST_F(Frame, UnloadableConfigurationStopsTheCommandAndIsLeftAlone) {
  // The bracket opens a list that is never closed, which makes the whole document a YAML syntax
  // error and not just one bad value.
  const std::string broken = "iamUsername: [alice\nadPassword: x\n";
  spit(configFile(), broken);
  auto r = run({"version"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so a result of 0 means the output begins
  // with this text.
  EXPECT_EQ(r.out.rfind("Failed to load config file: ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("ferroxctl: 0.0.2"), std::string::npos) << "the command must not run";
  EXPECT_EQ(slurp(configFile()), broken);
}

TEST_F(Frame, ConfigurationLoadFailuresAreReported) {
  spit(home / "plain-file", "x");
  std::filesystem::create_directories(home / "dir-as-file/config.yaml");
  std::filesystem::create_directories(home / "dangling");
  std::filesystem::create_symlink(home / "nowhere/config.yaml", home / "dangling/config.yaml");
  // Each folder fails at a different step. A regular file stands where a parent folder is needed;
  // config.yaml is a link whose target folder is missing, so the file cannot be created through
  // it; and config.yaml is itself a folder, so it exists but cannot be read as a file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {home / "plain-file/sub",
       "Failed to load config file: could not create path to config file: "},
      {home / "dangling", "Failed to load config file: could not create config file: "},
      {home / "dir-as-file", "Failed to load config file: "},
  };
  for (const auto& [dir, expected] : cases) {
    SCOPED_TRACE(dir);
    auto r = run({"version", "--configDir", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(expected, 0), 0u) << r.out;
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
  }
  // Following the dangling link must not create the folder it points into.
  EXPECT_FALSE(std::filesystem::exists(home / "nowhere"));
}

TEST_F(Frame, FailingCommandSkipsTheWriteBack) {
  // The mixed-case key and the trailing comment would both be changed by a write-back, as the
  // lower-case test above shows, so an unchanged file proves that none took place.
  const std::string original = "IAMUsername: alice   # mine\n" + freshUpdateCheckLine();
  spit(configFile(), original);
  auto r = run({"sync", "dbl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(slurp(configFile()), original);
}

// The parser's refusal goes to standard error with a hint when there is one
// and the one line that says where the usage is; the error's text is then
// printed on a line of standard output as well.
TEST_F(Frame, ParserRefusalsReportTheErrorAndWhereTheUsageIsBeforeAnythingRuns) {
  // Each entry pairs the words with what must follow the error line on standard error. The usage
  // hint names the deepest command recognised: "sync foo" points to sync, while "describe
  // kelgroup" without its argument points to describe kelgroup.
  const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
      {{"sync", "foo"}, "Run 'ferroxctl sync --help' for usage.\n"},
      {{"create", "foo"}, "Run 'ferroxctl create --help' for usage.\n"},
      {{"describe", "mailinglist"}, "Run 'ferroxctl describe mailinglist --help' for usage.\n"},
      {{"describe", "kelgroup"}, "Run 'ferroxctl describe kelgroup --help' for usage.\n"},
      {{"describe", "mailinglist", "morna-dbl-1", "morna-dbl-2"},
       "Run 'ferroxctl describe mailinglist --help' for usage.\n"},
      {{"get", "dbl", "--domain", "x"}, "Run 'ferroxctl get dbl --help' for usage.\n"},
      {{"get", "contact", "-o"}, "Run 'ferroxctl get contact --help' for usage.\n"},
      {{"version", "--no-such-option"}, "Run 'ferroxctl version --help' for usage.\n"},
      {{"frobnicate"}, "Run 'ferroxctl --help' for usage.\n"},
      {{"delete-dbl"}, "Run 'ferroxctl delete-dbl --help' for usage.\n"},
      {{"reset-password", "--doNotSendEmails"},
       "Run 'ferroxctl reset-password --help' for usage.\n"},
      {{"snyc", "dbl"}, "Did you mean sync?\nRun 'ferroxctl --help' for usage.\n"},
      {{"sync", "dbl", "--dryrun"},
       "Did you mean --dryRun?\nRun 'ferroxctl sync dbl --help' for usage.\n"},
  };
  for (const auto& [words, after] : lines) {
    SCOPED_TRACE(::testing::PrintToString(words));
    auto r = run(words);
    EXPECT_EQ(r.status, 1);
    // Must stop the test here: for empty output size() - 1 wraps round to npos, which is also what
    // find returns, and the one-line check below would pass.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    // Compares the whole of standard error. For "snyc dbl" that is "Error: ", then the
    // unknown-command line from standard output, then "Did you mean sync?" and the usage line.
    EXPECT_EQ(r.err, "Error: " + r.out + after);
  }
  EXPECT_EQ(run({"snyc", "dbl"}).out, "unknown command \"snyc\" for \"ferroxctl\"\n");
  EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

// "help WORDS" is the help those words ask for with --help, and like it runs
// no start-up hook.
TEST_F(Frame, HelpCommandPrintsTheHelpOfTheCommandItNames) {
  // The third pair names the command by an alias on one side and by its own name on the other, and
  // uses -h, so the help text must not depend on how the command was reached.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"help"}, {"--help"}},
      {{"help", "sync"}, {"sync", "--help"}},
      {{"help", "sync", "distributionlists"}, {"sync", "dbl", "-h"}},
      {{"help", "reset-password"}, {"reset-password", "--help"}},
  };
  for (const auto& [help, option] : cases) {
    SCOPED_TRACE(::testing::PrintToString(help));
    auto r = run(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, run(option).out);
  }
  EXPECT_NE(run({"help"}).out.find("\n  help               Help about any command\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "help runs no start-up hook";
}

// Option values come back in messages; their control characters never reach
// the terminal as they are.
TEST_F(Frame, MessagesShowControlCharactersOfOptionValuesEscaped) {
  auto refused = run({"version", "--no\x1b[2J\x1b]0;title\x07\xc2\x9bpe=value"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
            "Error: unknown flag: --no\\x1b[2J\\x1b]0;title\\x07\\u009bpe");

  // The name contains a carriage return followed by "over", not the word "rover"; the message must
  // show it as a backslash and an r.
  const std::string dir = home / "\x1b[31mred\rover";
  std::filesystem::create_directories(dir + "/config.yaml");  // unreadable as a file
  auto failed = run({"version", "--configDir", dir});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("/\\x1b[31mred\\rover/config.yaml"), std::string::npos) << failed.out;
  // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
  // fail the comparison although they are not in the range being tested for.
  for (const std::string& shown : {refused.err, failed.out, failed.err})
    for (char c : shown) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << shown;
}

TEST_F(Frame, CommandsWithSubcommandsPrintTheirHelpAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Usage:\n  ferroxctl [command]\n"},
      {"create", "The create command implements the process of creating new objects"},
      {"sync", "The sync command loads the _should_ state of different objects"},
      {"get", "The get command lists objects of the KEL AD / IAM API\n"},
      {"describe", "The describe command lets you display detailed information about objects"},
  };
  for (const auto& [command, start] : cases) {
    SCOPED_TRACE(command);
    // The root case passes no words at all, because an empty string would reach the program as a
    // real, empty argument.
    auto r = run(command.empty() ? std::vector<std::string>{} : std::vector<std::string>{command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(start, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Available Commands:"), std::string::npos);
    EXPECT_EQ(r.err, "");
    // The bare command's output has to be a prefix of its help output, which may go on for longer.
    // For the root the words become "--help -h", as there is no command name to put first.
    EXPECT_EQ(r.out, run({command.empty() ? "--help" : command, "-h"}).out.substr(0, r.out.size()));
  }
  EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "help runs no start-up hook";
}

TEST_F(Frame, HelpShowsTheTreeTextsAndOptions) {
  auto root = run({"--help"});
  // The listing keeps the short help byte for byte, trailing blank included.
  EXPECT_NE(root.out.find("  version            Print the version number of ferroxctl \n"),
            std::string::npos)
      << root.out;
  // Fragments are looked for independently, so their order in the table does not matter. Those
  // containing line breaks also pin the layout: "part\n\nUsage:" allows exactly one blank line
  // between the description and the usage.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"renew", "--help"},
       {"  ferroxctl renew guest [flags]\n", "-u, --username string", "-e, --expirationDate string",
        "-f, --fileName file", "The csv file to read with the extension information.\n"}},
      {{"reset-password", "--help"}, {"  ferroxctl reset-password ACCOUNT... [flags]\n"}},
      {{"describe", "mailinglist", "--help"}, {"  ferroxctl describe mailinglist NAME [flags]\n"}},
      {{"sync", "dbl", "--help"},
       {"-f, --fileName folder",
        "The folder of yaml files to read the distribution list data "
        "from. (required)\n"}},
      {{"sync", "smb", "--help"}, {"-f, --fileName folder"}},
      {{"--help"}, {"--configDir folder", "(default \"~/.config/morna/ferroxctl\")\n"}},
      {{"describe", "kelgroup", "-h"},
       {"Get detailed information about a single group  in the kel system\n",
        "-o, --outputFormat string",
        "(yaml, json, name or table) defaults to yaml (default \"yaml\")\n"}},
      {{"get", "dbl", "-h"}, {"-o, --outputFormat string"}},
      {{"sync", "mailbox", "-h"},
       {"(3) Checking which mailboxes are not part\n\nUsage:", "-f, --mailServiceFile file",
        "--dryRun ", "--configDir folder"}},
      {{"sync", "kelgroups", "-h"},
       {"Aliases:\n  kelgroup, kelgroups\n",
        "Examples:\n  ferroxctl sync kelgroup -f ./data/kel-groups.yaml\n", "-f, --fileName file",
        "The file to load the group data from (required)\n"}},
      {{"get", "contact", "-h"}, {"-d, --domain string", "(default \"morna.example\")"}},
  };
  for (const auto& [words, fragments] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    auto r = run(words);
    EXPECT_EQ(r.status, 0);
    for (const auto& f : fragments)
      EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
  }
}

// An alias runs exactly what its command runs.
TEST_F(Frame, AliasesReachTheirCommand) {
  const std::vector<std::pair<std::string, std::string>> aliases = {
      {"distributionlists", "dbl"}, {"distributionlist", "dbl"}, {"dbls", "dbl"},
      {"kelgroups", "kelgroup"},    {"ml", "mailinglist"},       {"mailing-list", "mailinglist"},
  };
  // Without a file, the first of the two real runs at the end could print update-check text that
  // the second does not, and their outputs would differ for a reason unrelated to aliases.
  spit(configFile(), freshUpdateCheckLine());
  for (const auto& [alias, name] : aliases) {
    SCOPED_TRACE(alias);
    auto viaAlias = run({"sync", alias, "--help"});
    EXPECT_EQ(viaAlias.status, 0);
    EXPECT_EQ(viaAlias.out, run({"sync", name, "--help"}).out);
  }
  // Help alone would not show that an alias starts the same command, so one pair is also run for
  // real. The required folder option is left out, so the comparison is between two failures.
  auto viaAlias = run({"sync", "distributionlists"});
  auto direct = run({"sync", "dbl"});
  EXPECT_EQ(viaAlias.status, direct.status);
  EXPECT_EQ(viaAlias.out, direct.out);
}

}  // namespace

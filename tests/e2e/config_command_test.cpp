// `ferroxctl config` as an operator uses it to fill the configuration file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>

#include "testing/process.hpp"
#include "testing/terminal.hpp"

namespace {

using ferroxtest::modeOf;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using ferroxtest::spit;
using ferroxtest::TempDir;

class ConfigCommand : public ::testing::Test {
 protected:
  ProcessResult run(std::vector<std::string> words, std::string input = "") {
    ferroxtest::ProcessOptions o = options();
    o.input = std::move(input);
    return ferroxtest::runProcess(commandLine(std::move(words)), o);
  }
  static std::vector<std::string> commandLine(std::vector<std::string> words) {
    words.insert(words.begin(), requiredEnv("FERROXCTL_BIN"));
    return words;
  }
  ferroxtest::ProcessOptions options() const {
    ferroxtest::ProcessOptions o;
    o.cwd = home.path();
    o.env = {{"HOME", home.path()}};
    return o;
  }
  std::string file() const { return home / ".config/morna/ferroxctl/config.yaml"; }

  TempDir home;
};

// The product program (which would reach its real tools server) makes no
// update check and prints only what was asked for.
TEST_F(ConfigCommand, PathNamesTheFileInUse) {
  auto r = run({"config", "path"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::filesystem::exists(file())) << "created as every command creates it";

  auto other = run({"config", "path", "--configDir", home / "elsewhere"});
  EXPECT_EQ(other.out, home / "elsewhere/config.yaml\n");
}

// Values given on the command line or piped in come back byte for byte; a
// password is never printed, not even by `get`; the file stays owner-only,
// keeps the other keys and is written with lower-case keys.
TEST_F(ConfigCommand, SetWritesTheFileAndGetReadsItBack) {
  spit(file(), "IAMUsername: alice\nsmtpUser: mailer\n");
  chmod(file().c_str(), 0644);
  const std::string password = "p: #1 \"x\" ";
  struct Step {
    std::vector<std::string> words;
    std::string input;
    std::string out;
  };
  const std::vector<Step> steps = {
      {{"config", "set", "adUsername", "ad-morna"}, "", "adUsername set in " + file() + "\n"},
      {{"config", "set", "ADPASSWORD"}, password + "\n", "adPassword set in " + file() + "\n"},
      {{"config", "set", "smtpPassword"}, "s3cret\r\n", "smtpPassword set in " + file() + "\n"},
      {{"config", "get", "adusername"}, "", "ad-morna\n"},
      {{"config", "get", "iamUsername"}, "", "alice\n"},
      {{"config", "get", "adPassword"}, "", "(set)\n"},
      {{"config", "get", "ldapBindPassword"}, "", "(not set)\n"},
      {{"config", "get", "smtpFromEmailAddress"}, "", "\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.words));
    auto r = run(step.words, step.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, step.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(modeOf(file()), 0600u);
  YAML::Node doc = YAML::LoadFile(file());
  EXPECT_EQ(doc.size(), 5u);
  EXPECT_EQ(doc["iamusername"].as<std::string>(), "alice");
  EXPECT_EQ(doc["smtpuser"].as<std::string>(), "mailer");
  EXPECT_EQ(doc["adusername"].as<std::string>(), "ad-morna");
  EXPECT_EQ(doc["adpassword"].as<std::string>(), password);
  EXPECT_EQ(doc["smtppassword"].as<std::string>(), "s3cret");
}

TEST_F(ConfigCommand, RefusalsLeaveTheFileAlone) {
  const std::string original = "iamUsername: alice\n";
  spit(file(), original);
  struct Case {
    std::vector<std::string> words;
    std::string input;
    std::string out;  // the last line of standard output
  };
  const std::vector<Case> cases = {
      {{"config", "set", "adPasswort", "x"},
       "",
       "unknown configuration key \"adPasswort\"; the keys are: adUsername, adPassword, "
       "iamUsername, iamPassword, peopleServiceAccountUsername, peopleServiceAccountPassword, "
       "ldapBindUser, ldapBindPassword, smtpUser, smtpPassword, smtpFromEmailAddress, "
       "last_update_check\n"},
      {{"config", "get", "nope"}, "", ""},
      {{"config", "set", "adPassword"}, "", "no value for adPassword on standard input\n"},
      {{"config", "set", "adUsername", "a", "b"}, "", ""},
      {{"config", "get"}, "", ""},
      {{"config", "frob"}, "", "unknown command \"frob\" for \"ferroxctl config\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto r = run(c.words, c.input);
    EXPECT_EQ(r.status, 1);
    if (!c.out.empty()) {
      EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;
    }
    EXPECT_EQ(slurp(file()), original);
  }
}

// At a terminal `config set KEY` asks for the value by the key's name and
// takes it as typed: a password without echo (what is typed never reaches
// the screen), any other key as a line, echoed as usual. Both are stored as typed, and the
// terminal echoes again once the command is done.
TEST_F(ConfigCommand, ATypedPasswordIsNeitherEchoedNorLost) {
  const struct {
    const char* key;
    const char* stored;  // the key as the file writes it
    std::string typed;
    bool secret;
  } cases[] = {
      {"adPassword", "adpassword", "Typed: secret #1 \"q\"", true},
      {"smtpPassword", "smtppassword", "another-typed-secret", true},
      {"adUsername", "adusername", "ad-morna-typed", false},
  };
  for (const auto& c : cases) {
    ferroxtest::TerminalProcess t(commandLine({"config", "set", c.key}), options());
    ASSERT_TRUE(t.waitFor(std::string(c.key) + ": ")) << c.key << ": " << t.lines();
    t.type(c.typed + "\n");
    ASSERT_TRUE(t.waitFor(std::string(c.key) + " set in " + file())) << c.key << ": " << t.lines();
    EXPECT_EQ(t.finish(), 0) << c.key << ": " << t.lines();
    EXPECT_EQ(t.shown().find(c.typed) == std::string::npos, c.secret) << c.key << ": " << t.lines();
    EXPECT_TRUE(t.echoing()) << c.key << ": the terminal was left without echo";
    EXPECT_EQ(YAML::LoadFile(file())[c.stored].as<std::string>(), c.typed) << c.key;
  }
  EXPECT_EQ(modeOf(file()), 0600);
}

}  // namespace

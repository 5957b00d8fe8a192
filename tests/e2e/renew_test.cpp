// renew against the sandbox: the account directory over LDAPS and the
// provisioning service, as an operator runs it.
#include <gtest/gtest.h>

#include <chrono>

#include "commands/guest/guest_ldap.hpp"
#include "support/settings.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

// Runs the sandbox binary's renew command as a child process and checks its exit status, its exact
// output and the end date stored in the directory. The fixture gives each test a temporary
// directory that serves as HOME and working directory and holds a config with the bind
// credentials. After a run, shadowExpire reads the entry back over LDAP, and days turns the
// expected date into the same unit for comparison.
class Renew : public ::testing::Test {
 protected:
  void SetUp() override {
    auto slapd = ferroxtest::sharedSlapd();
    ferroxtest::spit(work / "cfg/config.yaml",
                     ferroxtest::freshUpdateCheckLine() + "ldapBindUser: '" + slapd.ldapBindUser +
                         "'\nldapBindPassword: '" + slapd.ldapBindPassword + "'\n");
  }
  ProcessResult run(Strings words, const std::string& input) {
    words.insert(words.begin(),
                 {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", work / "cfg"});
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.input = input;
    o.env = {{"HOME", work.path()}, {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")}};
    return ferroxtest::runProcess(words, o);
  }
  ferroxtest::TempDir work;
};

// The guest's end date as the account directory holds it (days since 1970).
std::string shadowExpire(const std::string& kelid) {
  // The search base below is read from these settings, so they must be in place first; the
  // built-in ones return once the search is done.
  ferroxctl::setSettings(ferroxtest::sandboxSettings());
  auto slapd = ferroxtest::sharedSlapd();
  auto conn = ferroxctl::guest::openKelLdapConnection(slapd.ldapBindUser, slapd.ldapBindPassword);
  EXPECT_TRUE(conn) << conn.error().message;
  auto found = (*conn)->Search({ferroxctl::settings().kelLdapBaseDn,
                                ferroxctl::LdapScope::Subtree,
                                "(cn=" + kelid + ")",
                                {"shadowExpire"}});
  ferroxctl::setSettings(ferroxctl::Settings::builtIn());
  // ASSERT needs a void function, so a lookup without exactly one match is recorded as a failure
  // here and still returns an empty string.
  EXPECT_TRUE(found && found->size() == 1);
  return found && found->size() == 1 ? found->front().GetAttributeValue("shadowExpire") : "";
}

std::string days(std::chrono::year_month_day day) {
  // Counts whole days from 1970-01-01 as day 0, so 31.12.2027 becomes "21183".
  return std::to_string(std::chrono::sys_days(day).time_since_epoch().count());
}

TEST_F(Renew, OneGuestThroughTheDirectoryAndTheProvisioningService) {
  using namespace std::chrono;
  auto r = run({"renew", "-u", "gst1001", "-e", "31.12.2027"}, "y\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "Do you want to extend the life time of guest: gst1001 until 31.12.2027? [y]\n"
            "Guests can only be extend one year into the future!\n"
            "Successfully renewed guest gst1001 until 31.12.2027\n");
  EXPECT_EQ(shadowExpire("gst1001"), days(2027y / December / 31));

  // A file of renewals; a "no" leaves that guest's date as it was.
  ferroxtest::spit(work / "renew.csv", "kelid,validUntil\ngst1001,30.06.2028\njdoe,01.01.2028\n");
  // The answers are taken in row order: "y" renews gst1001, "n" skips jdoe. The relative file name
  // works because the child starts in the directory where the file was written.
  r = run({"renew", "-f", "renew.csv", "-u", "ignored"}, "y\nn\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Skipping guest.\n"), std::string::npos);
  EXPECT_EQ(shadowExpire("gst1001"), days(2028y / June / 30));
  EXPECT_EQ(shadowExpire("jdoe"), "");
}

TEST_F(Renew, BadInputStopsBeforeTheDirectory) {
  const std::vector<std::pair<Strings, std::string>> cases = {
      {{"renew", "-u", "gst1001", "-e", "2027-12-31"},
       "Guest gst1001: the end date \"2027-12-31\" is not a day of the form DD.MM.YYYY\n"},
      {{"renew", "-u", "gst1001"}, "Specify username / expiration data.\n"},
      {{"renew", "-u", "nobody", "-e", "31.12.2027"},
       "Error checking user against ldap: kelid accout for username nobody does not exist\n"},
  };
  for (const auto& [words, message] : cases) {
    auto r = run(words, "y\n");
    EXPECT_EQ(r.status, 1) << message;
    // The whole output must equal the message, so a case that reached the confirmation question
    // would fail, although a "y" is waiting on its input.
    EXPECT_EQ(r.out, message);
  }
}

}  // namespace

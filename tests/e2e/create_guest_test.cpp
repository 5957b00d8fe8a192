// create guest against the sandbox: the account directory, the provisioning
// service that writes into it, and the mail submission server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "commands/guest/guest_ldap.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/process.hpp"
#include "testing/smtp_sandbox.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
namespace fs = std::filesystem;

// Runs the program as a child process with a prepared configuration and CSV file, then judges it
// by what arrived in the directory and at the mail server. Both servers are shared, so entries and
// mails from earlier runs may still be there.
class CreateGuest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto slapd = ferroxtest::sharedSlapd();
    auto smtp = ferroxtest::sharedSmtp();
    // The values go into single-quoted YAML, which holds as long as none of them contains an
    // apostrophe.
    ferroxtest::spit(work / "cfg/config.yaml",
                     ferroxtest::freshUpdateCheckLine() + "ldapBindUser: '" + slapd.ldapBindUser +
                         "'\nldapBindPassword: '" + slapd.ldapBindPassword + "'\nsmtpUser: '" +
                         smtp.username + "'\nsmtpPassword: '" + smtp.password +
                         "'\nsmtpFromEmailAddress: '" + smtp.from + "'\n");
    // The child runs with the work directory as its current one, so the mail template is laid out
    // there under templates.
    fs::create_directories(work / "templates");
    fs::copy_file(requiredEnv("FERROXCTL_SOURCE_DIR") + std::string("/templates/created-guest.txt"),
                  work / "templates/created-guest.txt");
    // These settings serve the directory lookups made by the test itself. The child process learns
    // of the sandbox through its environment.
    ferroxctl::setSettings(ferroxtest::sandboxSettings());
  }
  void TearDown() override { ferroxctl::setSettings(ferroxctl::Settings::builtIn()); }

  // All answers are handed over up front as standard input, and each call overwrites the CSV file
  // of the previous one.
  ProcessResult run(const std::string& csv, const std::string& input) {
    ferroxtest::spit(work / "guests.csv", csv);
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.input = input;
    o.env = {{"HOME", work.path()}, {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")}};
    return ferroxtest::runProcess({requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir",
                                   work / "cfg", "create", "guest", "-f", "guests.csv"},
                                  o);
  }

  // The entries of the account directory holding `mail`.
  std::vector<ferroxctl::LdapEntry> guestsWithMail(const std::string& mail) {
    auto slapd = ferroxtest::sharedSlapd();
    auto conn = ferroxctl::guest::openKelLdapConnection(slapd.ldapBindUser, slapd.ldapBindPassword);
    EXPECT_TRUE(conn) << conn.error().message;
    auto found = ferroxctl::guest::findKelUsersByEmail(**conn, mail);
    EXPECT_TRUE(found) << found.error().message;
    return *found;
  }

  ferroxtest::TempDir work;
};

// The line of a mail body that starts with `label`, without it.
std::string valueAfter(const std::string& body, const std::string& label) {
  // For the body line "Username: gst1001" and the label "Username:", 8 characters remain after the
  // label, and dropping the leading blank gives "gst1001". A missing label gives an empty string.
  // A last line without a newline also works, since substr cuts the length to what is there.
  auto at = body.find(label);
  if (at == std::string::npos) return {};
  auto end = body.find('\n', at);
  std::string v = body.substr(at + label.size(), end - at - label.size());
  return v.substr(v.find_first_not_of(' '));
}

TEST_F(CreateGuest, EditsOneCreatesTwoAndMailsEachTheirCredentials) {
  // The time-based suffix gives Hans and Ida addresses the directory has not seen, so they count
  // as new on every run. Gerda's address is fixed, and she is the guest expected to exist already.
  const std::string run_id =
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
  const std::string hans = "hans." + run_id + "@example.org",
                    ida = "ida." + run_id + "@example.org";
  // Hans's quoted address contains a comma, which must not split the field, and both new guests
  // leave the date of birth empty.
  const std::string csv =
      "first_name,last_name,email,date_of_birth,start_date,end_date,Addresse\n"
      "Gerda,Gast,gerda.gast@example.org,01.02.1990,01.01.2027,31.12.2027,\n"
      "Hans,Huber," +
      hans +
      ",,01.01.2027,31.12.2027,\"Weg 1, Bern\"\n"
      "Ida,Imhof," +
      ida + ",,01.01.2027,31.12.2027,\n";
  // The answers are consumed in the order the command asks, so an added or removed question shifts
  // all those after it.
  auto r = run(csv, "y\ny\ngst1001\ny\ny\ny\ny\ny\ny\ny\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("a total of 1 guest, that already exist"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a total of 2 guest accounts."), std::string::npos);

  // Each guest got one mail with an account name and a password that works.
  auto smtp = ferroxtest::sharedSmtp();
  for (const std::string& mail : {std::string("gerda.gast@example.org"), hans, ida}) {
    std::vector<std::string> bodies;
    for (const auto& m : smtp.mails())
      for (const auto& to : m["rcpt_tos"])
        if (to == mail) bodies.push_back(ferroxtest::mailBody(m["content"]));
    ASSERT_FALSE(bodies.empty()) << mail;
    // Gerda's address is the same on every run and may have collected several mails, so the last
    // one is taken as the one from this run.
    const std::string& body = bodies.back();
    const std::string kelid = valueAfter(body, "Username:");
    const std::string password = valueAfter(body, "Password (LDAP):");
    EXPECT_EQ(password.size(), 32u) << body;
    EXPECT_EQ(r.out.find(password), std::string::npos) << "no password on screen";
    auto entries = guestsWithMail(mail);
    // Exactly one entry shows that editing Gerda did not add a second account, and that Hans and
    // Ida were created once.
    ASSERT_EQ(entries.size(), 1u) << mail;
    EXPECT_EQ(entries[0].GetAttributeValue("cn"), kelid);
    auto slapd = ferroxtest::sharedSlapd();
    // Binding as the guest with the mailed password proves that the directory really accepts it.
    auto bound = ferroxctl::openDirectoryConnection(
        ferroxctl::guest::kelLdapEndpoint(), *ferroxctl::systemRootCAs(), entries[0].dn, password);
    EXPECT_TRUE(bound) << mail << ": " << bound.error().message;
  }
  EXPECT_EQ(guestsWithMail(hans).size(), 1u);
}

TEST_F(CreateGuest, BrokenOrInvalidFilesStopBeforeAnyChange) {
  const std::string header = "first_name,last_name,email\n";
  // The two-letter first name falls below the minimum, the 21-letter last name exceeds the
  // maximum, and the opening quote in the third row has no partner.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {header + "Al,Gast,al.short@example.org\n", "failed on the 'min' tag"},
      {header + "Alice,Abcdefghijklmnopqrstu,al.long@example.org\n", "failed on the 'max' tag"},
      {header + "Alice,\"Gast,al.broken@example.org\n", "the quoted field is never closed"},
  };
  for (const auto& [csv, message] : cases) {
    // Confirmations are supplied anyway, so a command that wrongly went ahead would get its
    // answers and be caught by the checks below.
    auto r = run(csv, "y\ny\ny\ny\n");
    EXPECT_EQ(r.status, 1) << csv;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Guest account"), std::string::npos) << "no directory search";
  }
  for (const char* mail : {"al.short@example.org", "al.long@example.org", "al.broken@example.org"})
    EXPECT_TRUE(guestsWithMail(mail).empty());
}

}  // namespace

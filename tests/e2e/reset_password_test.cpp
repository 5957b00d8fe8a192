// reset-password as an operator runs it, against a private institution (its
// IAM service reads the mailboxes, its provisioning service sets the
// passwords in the directory) and a private mail server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "fake/directory_admin.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"
#include "testing/smtp_sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using ferroxtest::ProcessResult;
using Strings = std::vector<std::string>;

// Two organisation mailboxes of jdoe, each with a directory and an
// account-directory entry and the passwords they had so far.
constexpr const char* kMailboxes = R"(dn: CN=abc-jdoe,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-jdoe
sn: Doe
givenName: Jane
displayName: Jane Doe (Abc)
mail: jane.doe@abc.morna.example
userPassword: Old-ad-abc-jdoe#

dn: CN=xyz-jdoe,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: xyz-jdoe
sn: Doe
givenName: Jane
displayName: Jane Doe (Xyz)
mail: jane.doe@xyz.morna.example
userPassword: Old-ad-xyz-jdoe#

dn: cn=abc-jdoe,ou=people,dc=accounts,dc=kel,dc=example
objectClass: inetOrgPerson
cn: abc-jdoe
sn: Doe
userPassword: Old-ldap-abc-jdoe#

dn: cn=xyz-jdoe,ou=people,dc=accounts,dc=kel,dc=example
objectClass: inetOrgPerson
cn: xyz-jdoe
sn: Doe
userPassword: Old-ldap-xyz-jdoe#
)";

using Row = std::map<std::string, std::string>;

// The CSV's rows as column → value (no cell of this file holds a comma).
std::vector<Row> csvRows(const std::string& text) {
  std::vector<Strings> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Strings cells(1);
    for (char c : line) {
      if (c == ',')
        cells.emplace_back();
      else if (c != '"')
        cells.back() += c;
    }
    lines.push_back(cells);
  }
  std::vector<Row> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    Row row;
    for (size_t c = 0; c < lines[0].size() && c < lines[i].size(); ++c)
      row[lines[0][c]] = lines[i][c];
    rows.push_back(row);
  }
  return rows;
}

class ResetPasswordEndToEnd : public ::testing::Test {
 protected:
  bool binds(const std::string& dn, const std::string& password) {
    auto instance = ferroxsandbox::DirectoryInstance::load(
        institution.directory().dir + "/instance.json", pki.caCertFile);
    if (!instance) throw std::runtime_error(instance.error().message);
    return ferroxsandbox::tryBind(instance->uri, instance->caFile, dn, password).has_value();
  }
  static std::string adDn(const std::string& cn) {
    return "CN=" + cn + ",OU=People,dc=ad,dc=kel,dc=example";
  }
  static std::string ldapDn(const std::string& cn) {
    return "cn=" + cn + ",ou=people,dc=accounts,dc=kel,dc=example";
  }
  // Every file the run left in the working directory except the CSV.
  std::string outputs() { return home.contentsExcept("reset-password-output.csv"); }

  ferroxsandbox::SandboxContext pki = ferroxtest::trustSandboxPki();
  ferroxtest::PrivateInstitution institution{kMailboxes};
  ferroxtest::PrivateSmtp smtp;
  ferroxtest::TempDir settings;
  ferroxtest::OperatorHome home{
      ferroxtest::institutionSettings(institution, settings.path(), smtp.info()),
      ferroxtest::institutionCredentials(institution, smtp.info())};
};

TEST_F(ResetPasswordEndToEnd, BothPasswordsChangeTheOwnerIsMailedAndOnlyTheCsvHoldsThem) {
  auto r = home.run({"reset-password", "abc-jdoe", "xyz-jdoe"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Processing user: abc-jdoe\nProcessing user: xyz-jdoe\n"), std::string::npos)
      << r.out;

  // The CSV is owner-only and holds one row per account, in order.
  const std::string csvPath = home / "tmp/reset-password-output.csv";
  struct stat st {};
  ASSERT_EQ(stat(csvPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto rows = csvRows(ferroxtest::slurp(csvPath));
  ASSERT_EQ(rows.size(), 2u) << ferroxtest::slurp(csvPath);
  EXPECT_EQ(rows[0]["Username"], "abc-jdoe");
  EXPECT_EQ(rows[1]["Username"], "xyz-jdoe");

  auto mails = smtp.info().mails();
  ASSERT_EQ(mails.size(), 2u);
  const std::string everything = r.out + r.err + outputs();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const std::string account = row.at("Username"), ad = row.at("AdPassword"),
                      ldap = row.at("LdapPassword");
    SCOPED_TRACE(account);
    EXPECT_EQ(row.at("PrimaryKelid"), "jdoe");
    EXPECT_EQ(row.at("OrgKey"), account.substr(0, 3));
    EXPECT_EQ(ad.size(), 32u);
    EXPECT_EQ(ldap.size(), 32u);
    EXPECT_NE(ad, ldap);
    // Exactly what the CSV says was set: the new passwords bind, the old ones no longer.
    EXPECT_TRUE(binds(adDn(account), ad));
    EXPECT_FALSE(binds(adDn(account), "Old-ad-" + account + "#"));
    EXPECT_TRUE(binds(ldapDn(account), ldap));
    EXPECT_FALSE(binds(ldapDn(account), "Old-ldap-" + account + "#"));
    // The owner's own institution address gets both, the sender a blind copy.
    const std::string to = ferroxtest::mailHeader(mails[i]["content"], "To");
    EXPECT_TRUE(to.starts_with("jdoe@")) << to;
    EXPECT_EQ(mails[i]["rcpt_tos"], nlohmann::json::array({to, smtp.info().from}));
    const std::string body = ferroxtest::mailBody(mails[i]["content"]);
    EXPECT_NE(body.find(ad), std::string::npos);
    EXPECT_NE(body.find(ldap), std::string::npos);
    EXPECT_NE(body.find(account), std::string::npos);
    for (const auto& secret : {ad, ldap})
      EXPECT_EQ(everything.find(secret), std::string::npos) << "a password leaked";
  }
  EXPECT_NE(rows[0].at("AdPassword"), rows[1].at("AdPassword"));
}

TEST_F(ResetPasswordEndToEnd, AnAccountWithoutMailboxStopsTheRunBeforeAnythingIsWritten) {
  auto r = home.run({"reset-password", "abc-jdoe", "abc-nosuch"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Failed to retrieve mailbox: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("abc-nosuch"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(home / "tmp/reset-password-output.csv"));
  EXPECT_TRUE(binds(adDn("abc-jdoe"), "Old-ad-abc-jdoe#"));
  EXPECT_TRUE(binds(ldapDn("abc-jdoe"), "Old-ldap-abc-jdoe#"));
  EXPECT_TRUE(smtp.info().mails().empty());
}

}  // namespace

/*
 * Runs the directory lookups against real test servers, one shared and others private to a test.
 * Each test installs the settings of its server before connecting, because the endpoint and search
 * base come from there, and the fixture puts the built-in settings back afterwards. The cases
 * cover matches, no match, duplicates, escaping and refused connections.
 */
#include "commands/guest/guest_ldap.hpp"

#include <gtest/gtest.h>

#include "testing/directory_sandbox.hpp"

namespace ferroxctl::guest {
namespace {

class KelLdap : public ::testing::Test {
 protected:
  // Settings are shared by the whole process, so a test that left its own behind would point the
  // next one at the wrong server.
  void TearDown() override { setSettings(Settings::builtIn()); }
  // On failure this records the error and returns null; callers must assert on the pointer before
  // they dereference it.
  std::unique_ptr<DirectoryConnection> connect(const ferroxtest::SlapdInfo& slapd) {
    auto conn = openKelLdapConnection(slapd.ldapBindUser, slapd.ldapBindPassword);
    EXPECT_TRUE(conn) << conn.error().message;
    return conn ? std::move(*conn) : nullptr;
  }
};

TEST_F(KelLdap, FindsGuestsByAccountNameAndByMailWithValuesEscaped) {
  setSettings(ferroxtest::sandboxSettings());
  auto slapd = ferroxtest::sharedSlapd();
  auto conn = connect(slapd);
  ASSERT_TRUE(conn);

  auto byName = GetKelidUserFromKelLdap(*conn, "gst1001");
  ASSERT_TRUE(byName) << byName.error().message;
  EXPECT_EQ(byName->GetAttributeValue("givenName"), "Gerda");
  auto byMail = GetKelidUserFromLdapByEmail(*conn, "gerda.gast@example.org");
  ASSERT_TRUE(byMail) << byMail.error().message;
  EXPECT_EQ(byMail->GetAttributeValue("cn"), "gst1001");

  auto none = GetKelidUserFromKelLdap(*conn, "gst9999");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "kelid accout for username gst9999 does not exist");
  // The search itself must succeed and find nothing; an unescaped "*" would match each entry that
  // has a mail address.
  auto wildcard = findKelUsersByEmail(*conn, "*");
  ASSERT_TRUE(wildcard) << wildcard.error().message;
  EXPECT_TRUE(wildcard->empty()) << "a * in an address is no wildcard";
  auto missing = GetKelidUserFromLdapByEmail(*conn, "*");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "User was not found: *");
  EXPECT_FALSE(GetKelidUserFromKelLdap(*conn, "*"));
  // The server's log shows the filter as it arrived, which proves that the empty result comes from
  // escaping.
  EXPECT_NE(slapd.logText().find("filter=\"(mail=\\2A)\""), std::string::npos);
}

TEST_F(KelLdap, TwoEntriesOfOneAccountNameAreNoAnswer) {
  // The added entry has its own uid but repeats the cn and mail of the guest already on the
  // server. A private server keeps this duplicate away from tests that use the shared one.
  ferroxtest::PrivateSlapd slapd(
      "dn: uid=gst1001-copy,ou=people,dc=accounts,dc=kel,dc=example\n"
      "objectClass: inetOrgPerson\nuid: gst1001-copy\ncn: gst1001\nsn: Copy\n"
      "mail: gerda.gast@example.org\n");
  setSettings(slapd.settings());
  auto conn = connect(slapd.info());
  ASSERT_TRUE(conn);
  auto twice = GetKelidUserFromKelLdap(*conn, "gst1001");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "kelid accout for username gst1001 does not exist");
  // The mail search returns both entries without an error; the demand for a single match belongs
  // to the lookup by account name.
  auto both = findKelUsersByEmail(*conn, "gerda.gast@example.org");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);
}

TEST_F(KelLdap, RefusesUntrustedServersWrongPasswordsAndEmptyOnes) {
  // Name and password are the server's own, so the certificate is what makes this connection fail.
  ferroxtest::PrivateSlapd other("", /*otherCa=*/true);
  setSettings(other.settings());
  auto refused = openKelLdapConnection(other.info().ldapBindUser, other.info().ldapBindPassword);
  EXPECT_FALSE(refused) << "a certificate of an unknown CA";

  setSettings(ferroxtest::sandboxSettings());
  auto slapd = ferroxtest::sharedSlapd();
  auto wrong = openKelLdapConnection(slapd.ldapBindUser, slapd.ldapBindPassword + "x");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("Invalid credentials"), std::string::npos)
      << wrong.error().message;
  // LDAP treats a bind with a name but no password as unauthenticated, and a server may report it
  // as success, so this has to be an error of its own.
  auto empty = openKelLdapConnection(slapd.ldapBindUser, "");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("empty password"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::guest

// The mailbox kind's own rules: addresses, merges, the password file and the
// processor that makes accounts editable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/mailbox/crud.hpp"
#include "commands/mailbox/make_users_editable.hpp"
#include "commands/mailbox/processor.hpp"
#include "support/console.hpp"
#include "testing/process.hpp"

namespace ferroxctl::mailbox {
namespace {

using entity::QuotaSetting;
using Strings = std::vector<std::string>;

TEST(MailboxAddresses, DomainsGiveAddressesInOrderAndTheHighestPriorityPrimary) {
  // The first domain has PrestigeAlias, so it and its alias domain give two addresses each; the
  // second gives one, five in all. The capitals in "Jo.Mueller" show the lower-casing.
  std::vector<DomainInformation> domains = {{.Domain = "d1.example",
                                             .AliasDomains = {"a1.example"},
                                             .PrestigeAlias = true,
                                             .PrimaryMailPriority = 5},
                                            {.Domain = "d2.example", .PrimaryMailPriority = 8}};
  auto a = GenerateAddresses(domains, "jdoe", "Jo.Mueller");
  EXPECT_EQ(a.all, (Strings{"jdoe@d1.example", "jo.mueller@d1.example", "jdoe@a1.example",
                            "jo.mueller@a1.example", "jdoe@d2.example"}));
  // Priority 8 beats 5. The second domain has no PrestigeAlias, so its candidate is the plain
  // account address.
  EXPECT_EQ(a.primary, "jdoe@d2.example");
  EXPECT_EQ(a.priority, 8);

  domains[1].PrimaryMailPriority = 5;  // a tie: the earlier domain's candidate
  // Only a strictly higher priority replaces the choice, so 5 against 5 leaves the first domain,
  // whose candidate is the prestige address.
  EXPECT_EQ(GenerateAddresses(domains, "jdoe", "Jo.Mueller").primary, "jo.mueller@d1.example");
  auto none = GenerateAddresses({}, "jdoe", "x");
  EXPECT_EQ(none.primary, "");
  EXPECT_EQ(none.priority, 0);
  EXPECT_TRUE(none.all.empty());
}

TEST(MailboxMerge, JoinsAddressesAndReasonsKeepsTheLargerQuotaAndTheHigherPriorityPrimary) {
  entity::Mailbox a;
  a.Email = "p@one.example";
  a.PrimaryEmailPriority = 9;
  a.EmailAliases = {"x@one.example", "y@one.example"};
  a.Quota = QuotaSetting::QUOTA_10_GB;
  a.ReasonForMailbox = {"g1"};
  a.DisplayName = "first";
  entity::Mailbox b;
  b.Email = "q@two.example";
  b.PrimaryEmailPriority = 10;
  b.EmailAliases = {"y@one.example", "z@two.example"};
  b.Quota = QuotaSetting::QUOTA_5_GB;
  b.ReasonForMailbox = {"g2", "g1"};
  b.DisplayName = "second";
  // The alias y@ is in both and is kept once. Priority 10 beats 9, so the primary changes to q@,
  // while the larger quota stays with `a`. The display name is not merged, so "first" remains.
  mergeMailbox(a, b);
  EXPECT_EQ(a.EmailAliases, (Strings{"x@one.example", "y@one.example", "z@two.example"}));
  EXPECT_EQ(a.Quota, QuotaSetting::QUOTA_10_GB);
  EXPECT_EQ(a.Email, "q@two.example");
  EXPECT_EQ(a.PrimaryEmailPriority, 10);
  EXPECT_EQ(a.ReasonForMailbox, (Strings{"g1", "g2"}));
  EXPECT_EQ(a.DisplayName, "first");
  b.PrimaryEmailPriority = 10;  // equal: the stored primary stays
  b.Email = "r@two.example";
  // This merges into the result of the first call, which by now holds priority 10 itself.
  mergeMailbox(a, b);
  EXPECT_EQ(a.Email, "q@two.example");
}

TEST(MailboxPasswordFile, OneRowPerMailboxTheLatestLastAndOwnerOnly) {
  ferroxtest::TempDir dir;
  std::string path = dir / "created_mailboxes.csv";
  // The existing file has its columns in another order and already holds a row for abc-x. This
  // shows that rows are read by column name and that a second record replaces the first.
  ferroxtest::spit(
      path, "ldap_password,mailbox_kelid,primary_kelid,mailbox_password\nold-l,abc-x,x,old-a\n");
  // The mode is loosened on purpose, so that 0600 below proves that recording tightens a file that
  // was already there.
  chmod(path.c_str(), 0644);
  entity::Mailbox a;
  a.Username = "abc-jdoe";
  a.PrimaryKelid = "jdoe";
  a.AdPassword = "ad-1#";
  a.LdapPassword = "ldap-1#";
  ASSERT_TRUE(RecordMailboxPasswords(path, a));
  entity::Mailbox x = a;
  x.Username = "abc-x";
  x.PrimaryKelid = "x";
  // A comma and a quote in the password force CSV quoting: the field is wrapped in quotes and the
  // inner quote doubled.
  x.AdPassword = "ad,\"2#";
  ASSERT_TRUE(RecordMailboxPasswords(path, x));
  // The header is back in its fixed order. The old abc-x row, with old-a and old-l, is gone, and
  // the new one stands last because it was recorded last.
  EXPECT_EQ(ferroxtest::slurp(path),
            "primary_kelid,mailbox_kelid,mailbox_password,ldap_password\n"
            "jdoe,abc-jdoe,ad-1#,ldap-1#\n"
            "x,abc-x,\"ad,\"\"2#\",ldap-1#\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_TRUE(RecordMailboxPasswords(path, x));  // read back through its own quoting
  EXPECT_EQ(ferroxtest::slurp(path),
            "primary_kelid,mailbox_kelid,mailbox_password,ldap_password\n"
            "jdoe,abc-jdoe,ad-1#,ldap-1#\n"
            "x,abc-x,\"ad,\"\"2#\",ldap-1#\n");
  // A missing directory is not created; the call reports failure.
  EXPECT_FALSE(RecordMailboxPasswords(dir / "missing/created.csv", a));
}

// The file is read as CSV, not line by line: a quoted line break stays inside
// its cell and its row, and a file that is no CSV is left alone.
TEST(MailboxPasswordFile, QuotedLineBreaksStayInTheirRowAndABrokenFileIsKept) {
  ferroxtest::TempDir dir;
  const std::string path = dir / "created_mailboxes.csv";
  entity::Mailbox a;
  a.Username = "abc-jdoe";
  a.PrimaryKelid = "jdoe";
  a.AdPassword = "ad-1#";
  a.LdapPassword = "ldap-1#";
  const std::string header = "primary_kelid,mailbox_kelid,mailbox_password,ldap_password\n";
  ferroxtest::spit(path, header + "y,abc-y,\"two\r\nlines\",l\r\n");
  ASSERT_TRUE(RecordMailboxPasswords(path, a));
  EXPECT_EQ(ferroxtest::slurp(path),
            header + "y,abc-y,\"two\r\nlines\",l\n" + "jdoe,abc-jdoe,ad-1#,ldap-1#\n");

  const std::string broken = header + "y,abc-y,\"never closed\n";
  ferroxtest::spit(path, broken);
  auto refused = RecordMailboxPasswords(path, a);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find(path), std::string::npos) << refused.error().message;
  EXPECT_EQ(ferroxtest::slurp(path), broken);
}

}  // namespace
}  // namespace ferroxctl::mailbox

namespace ferroxctl::mailbox {
namespace {

TEST(MailboxEditable, AddsMissingAccountsAndOwnersAndStopsWithoutTheGroup) {
  ProcessingStateImpl state;
  for (auto [name, owner] :
       {std::pair{"abc-jdoe", "jdoe"}, {"xyz-jdoe", "jdoe"}, {"abc-ann", "ann"}}) {
    auto m = std::make_shared<entity::Mailbox>();
    m->Username = name;
    m->PrimaryKelid = owner;
    state.mailboxes[name] = m;
  }
  std::vector<std::string> added;
  StringConsole console;
  MakeUsersEditableProcessor p(
      [](const std::string& name) -> Result<std::optional<Strings>> {
        EXPECT_EQ(name, "morna-temp-mailuser");
        return std::optional<Strings>(Strings{"Ann", "xyz-jdoe"});
      },
      [&](const std::string&, const Strings& members) -> Result<void> {
        added = members;
        return {};
      },
      console, /*dryRun=*/true);
  ASSERT_TRUE(p.Process(state));
  // "Ann" is ann; jdoe owns two mailboxes and is asked for once.
  EXPECT_EQ(added, (Strings{"abc-ann", "abc-jdoe", "jdoe"}));
  EXPECT_EQ(console.output(),
            "Dry run: the accounts are added to the temporary mail group all the same, since the "
            "following reads need them there.\n"
            "Adding the following members to the temporary mail group (so we can edit them): "
            "[abc-ann abc-jdoe jdoe]\nAdded members\n");

  bool called = false;
  MakeUsersEditableProcessor absent(
      [](const std::string&) -> Result<std::optional<Strings>> { return std::optional<Strings>(); },
      [&](const std::string&, const Strings&) -> Result<void> {
        called = true;
        return {};
      },
      console, false);
  auto r = absent.Process(state);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("morna-temp-mailuser does not exist"), std::string::npos);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace ferroxctl::mailbox

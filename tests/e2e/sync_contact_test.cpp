// sync contact against a private institution, as an operator runs it: the
// kind's own stories (the stories every kind tells are in sync_kinds_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/text.hpp"
#include "testing/sync_kind_fixture.hpp"

namespace {

using ferroxtest::KindRun;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::Strings;

// alice is in the seed with the marker; zoe and hans are new. The seed's
// marked a+b@partner.example and carol@friends.example are not desired.
constexpr const char* kContacts = R"(- primaryEmail: alice@partner.example
  emailAliases: [alice.partner@morna.example]
  givenName: Alice
  familyName: Partner
  orgKey: abc
  ownerGroup: morna-abc-vs
  description: Sponsor contact
- primaryEmail: zoe@partner.example
  emailAliases: [zoe.partner@morna.example]
  givenName: Zoe
  familyName: Partner
  orgKey: abc
  ownerGroup: morna-abc-vs
  description: Second sponsor
- primaryEmail: hans.muster@stadt.example
  givenName: Hans
  familyName: Muster
  shortName: City
  fullName: Stadt Example
  orgKey: morna
  ownerGroup: morna-vs
  description: Contact at the city
)";

// bob@partner.example is in the seed without the marker.
constexpr const char* kBob = R"(- primaryEmail: bob@partner.example
  givenName: Robert
  familyName: Builder
  orgKey: abc
  ownerGroup: morna-abc-vs
  description: Taken over?
)";

constexpr const char* kNames = "overwrite: {xyz: xyz.verein, zueri: liste.zueri}\nskip: [alumni]\n";

// The contacts file with `from` replaced by `to`.
std::string editedContacts(const std::string& from, const std::string& to) {
  std::string text = kContacts;
  return text.replace(text.find(from), from.size(), to);
}

}  // namespace

namespace ferroxtest {

SyncKind contactKind() {
  SyncKind k;
  k.name = "Contact";
  k.words = {"sync", "contact", "-f", "data/contact/all.yaml"};
  k.ldif = slurp(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/org.ldif");
  k.files = {{"data/contactNameConfig.yaml", kNames}, {"data/contact/all.yaml", kContacts}};
  // A converged run asks the provisioning service nothing, and the contact
  // kind never asks the IAM web service.
  k.changeCalls = everyChangeCall();
  const std::string contacts = "data/contact/all.yaml";
  k.badInputs = {
      {{contacts, "- primaryEmail: [x\n"}, "all.yaml"},
      {{contacts, editedContacts("  givenName: Zoe\n", "")}, "GivenName"},
      {{contacts, editedContacts("zoe.partner@", "alice.partner@")}, "alice.partner@morna.example"},
      {{contacts, editedContacts("zoe@partner.example", "zoe at partner")}, "zoe at partner"},
      {{"data/contactNameConfig.yaml", "overwrite: [\n"}, "contactNameConfig.yaml"},
      {{"data/contactNameConfig.yaml", std::nullopt}, "contactNameConfig.yaml"},
  };
  // The provisioning service refuses every request: each refusal is in the outcome.
  k.refuse = provisioningRefusesAll;
  k.accept = provisioningAccepts;
  k.refusedReportSays = {"zoe@partner.example", "hans.muster@stadt.example"};
  k.madeOnceAccepted = {"(&(objectClass=contact)(mail=zoe@partner.example))",
                        "(&(objectClass=contact)(mail=hans.muster@stadt.example))"};
  return k;
}

}  // namespace ferroxtest

namespace {

class SyncContact : public ::testing::Test {
 protected:
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    return k.sync(std::move(extra), input);
  }
  // The contact entry as the directory holds it.
  std::optional<ferroxsandbox::LdapEntry> contact(const std::string& mail) {
    return k.entry("(&(objectClass=contact)(mail=" + mail + "))");
  }
  std::string entryText(const std::string& mail) {
    return k.entryText("(&(objectClass=contact)(mail=" + mail + "))");
  }
  static Strings proxies(const ferroxsandbox::LdapEntry& e) {
    Strings out = e.GetAttributeValues("proxyAddresses");
    std::sort(out.begin(), out.end());
    return out;
  }
  int changes() { return k.changes(); }
  std::string newestReport(const std::string& suffix) { return k.newestReport(suffix); }

  KindRun k{ferroxtest::contactKind()};
  ferroxtest::PrivateInstitution& institution = k.institution();
  const ferroxtest::OperatorHome& home = k.home();
};

TEST_F(SyncContact, CreatesContactsConvergesUpdatesAndDeletesOnlyWhenConfirmed) {
  const std::string bob = entryText("bob@partner.example");
  ASSERT_NE(bob, "(none)");

  auto first = sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // A file contact, with the marker in its description.
  auto zoe = contact("zoe@partner.example");
  ASSERT_TRUE(zoe) << first.out;
  EXPECT_EQ(zoe->GetAttributeValue("displayName"), "Zoe Partner (ABC)");
  EXPECT_EQ(zoe->GetAttributeValue("givenName"), "Zoe");
  EXPECT_EQ(zoe->GetAttributeValue("sn"), "Partner");
  EXPECT_EQ(zoe->GetAttributeValue("description"),
            "Contact for Zoe Partner (ABC) managed by MORNA");
  EXPECT_EQ(proxies(*zoe), (Strings{"SMTP:zoe@partner.example", "smtp:zoe.partner@morna.example"}));
  EXPECT_TRUE(zoe->GetAttributeValues("msExchHideFromAddressLists").empty());
  // Short and full name replace the given and family name.
  auto hans = contact("hans.muster@stadt.example");
  ASSERT_TRUE(hans) << first.out;
  EXPECT_EQ(hans->GetAttributeValue("displayName"), "City - Stadt Example (MORNA)");
  EXPECT_EQ(hans->GetAttributeValue("givenName"), "City");
  EXPECT_EQ(hans->GetAttributeValue("sn"), "Stadt Example");
  // The marked seed contact is brought in line.
  EXPECT_EQ(contact("alice@partner.example")->GetAttributeValue("description"),
            "Contact for Alice Partner (ABC) managed by MORNA");
  // One contact per member organisation with an address and not skipped; the
  // alias from the name file or the transliterated key.
  struct Org {
    std::string mail, displayName, alias;
  };
  for (const auto& o : std::vector<Org>{
           {"info@abc-verein.example", "Abc - Verein Abc (ABC)", "smtp:abc@morna.example"},
           {"info@xyz-verein.example", "Xyz - Verein Xyz (XYZ)", "smtp:xyz.verein@morna.example"},
           {"info@vsuzh.example", "VSUZH - Verband der Studierenden (VSUZH)",
            "smtp:vsuzh@morna.example"},
           {"kontakt@gruen.example", "Green list - Grüne Liste (GRUEN)",
            "smtp:gruen@morna.example"},
           {"liste@zueri.example", "Zürich list - Liste Züri (ZUERI)",
            "smtp:liste.zueri@morna.example"},
       }) {
    auto e = contact(o.mail);
    ASSERT_TRUE(e) << o.mail << "\n" << first.out;
    EXPECT_EQ(e->GetAttributeValue("displayName"), o.displayName);
    EXPECT_EQ(e->GetAttributeValue("description"),
              "Contact for " + o.displayName + " managed by MORNA");
    Strings p = proxies(*e);
    EXPECT_NE(std::find(p.begin(), p.end(), o.alias), p.end()) << o.mail;
  }
  // The marked contacts nobody wants any more are gone; bob, unmarked, is as he was.
  EXPECT_FALSE(contact("a+b@partner.example"));
  EXPECT_FALSE(contact("carol@friends.example"));
  EXPECT_EQ(entryText("bob@partner.example"), bob);

  // Converged: a second run changes nothing.
  int before = changes();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(changes(), before) << second.out;

  // A changed alias is one update.
  std::string changed = kContacts;
  changed.replace(changed.find("zoe.partner@"), std::string("zoe.partner").size(), "zoe.p");
  ferroxtest::spit(home / "data/contact/all.yaml", changed);
  const int edits = institution.ferroxapi().callCounts()["EditContact"];
  auto third = sync();
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  EXPECT_EQ(proxies(*contact("zoe@partner.example")),
            (Strings{"SMTP:zoe@partner.example", "smtp:zoe.p@morna.example"}));
  EXPECT_EQ(changes() - before, 1) << third.out;
  EXPECT_EQ(institution.ferroxapi().callCounts()["EditContact"] - edits, 1);
  // Its changelog lists it once per update path that matches it: "MailBase.Email"
  // and "MailBase.EmailAliases".
  auto action = third.out.find("Action to process: {Type:update TargetSystemResourceId:zoe@");
  ASSERT_NE(action, std::string::npos) << third.out;
  std::string line = third.out.substr(action, third.out.find('\n', action) - action);
  const std::string aliasChange = "MailBase.EmailAliases.0: \"zoe.partner@morna.example\"";
  auto once = line.find(aliasChange);
  ASSERT_NE(once, std::string::npos) << line;
  EXPECT_NE(line.find(aliasChange, once + 1), std::string::npos) << line;
  before = changes();
  EXPECT_EQ(sync().status, 0);
  EXPECT_EQ(changes(), before) << "converged again";

  // Asked change by change, only the accepted one is made: hans (first in
  // address order) gets his new short name, zoe keeps her alias.
  std::string askEach = changed;
  askEach.replace(askEach.find("shortName: City"), std::string("shortName: City").size(),
                  "shortName: Town");
  askEach.replace(askEach.find("zoe.p@"), std::string("zoe.p").size(), "zoe.q");
  ferroxtest::spit(home / "data/contact/all.yaml", askEach);
  auto oneOfTwo = sync({"--actionLevelConfirmation"}, "y\ny\nn\n");
  EXPECT_EQ(contact("hans.muster@stadt.example")->GetAttributeValue("givenName"), "Town")
      << oneOfTwo.out;
  EXPECT_EQ(proxies(*contact("zoe@partner.example")),
            (Strings{"SMTP:zoe@partner.example", "smtp:zoe.p@morna.example"}))
      << oneOfTwo.out;
  ferroxtest::spit(home / "data/contact/all.yaml", changed);
  ASSERT_EQ(sync().status, 0);  // hans back to City

  // A managed contact someone hid is shown again.
  ASSERT_TRUE(institution.admin().modify(
      contact("zoe@partner.example")->dn,
      {{ferroxsandbox::AttributeChange::Replace, "msExchHideFromAddressLists", {"TRUE"}}}));
  auto shown = sync();
  ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
  EXPECT_EQ(contact("zoe@partner.example")->GetAttributeValue("msExchHideFromAddressLists"),
            "FALSE")
      << shown.out;

  // A contact removed from the file plans a delete, which waits for its own confirmation.
  changed.erase(changed.find("- primaryEmail: hans"));
  ferroxtest::spit(home / "data/contact/all.yaml", changed);
  auto declined = sync({}, "y\nn\n");
  EXPECT_TRUE(contact("hans.muster@stadt.example")) << declined.out;
  auto confirmed = sync({}, "y\ny\n");
  EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
  EXPECT_FALSE(contact("hans.muster@stadt.example")) << confirmed.out;
  EXPECT_TRUE(contact("zoe@partner.example"));
  EXPECT_EQ(entryText("bob@partner.example"), bob);
}

TEST_F(SyncContact, AContactKeptByOthersIsNeverTakenOver) {
  // bob has no marker: he is not in the current state, so his address is
  // planned as a creation, which is refused because the address exists.
  ferroxtest::spit(home / "data/contact/all.yaml", std::string(kContacts) + kBob);
  const std::string bob = entryText("bob@partner.example");
  auto r = sync({"--skipConfirmation", "--outputYaml"});
  EXPECT_EQ(entryText("bob@partner.example"), bob) << r.out;
  const std::string report = newestReport("post-execution-report.yaml");
  ASSERT_FALSE(report.empty()) << r.out << r.err;
  EXPECT_NE(report.find("Contact for this email address already exists and can not be created."),
            std::string::npos)
      << report;
  // The run went on with the other changes.
  EXPECT_TRUE(contact("zoe@partner.example")) << r.out;
  // Nothing was sent for bob, and the next run asks again (the refusal is
  // the operator's to resolve) without touching him.
  for (const auto& q : institution.ferroxapi().queue())
    EXPECT_EQ(q.sent.SerializeAsString().find("bob"), std::string::npos);
  sync();
  EXPECT_EQ(entryText("bob@partner.example"), bob);
}

TEST_F(SyncContact, AnAddressSpelledInCapitalsIsTheSameContact) {
  // alice is a member of morna-dbl-1. With her address and alias in capitals
  // in the file she is updated in place (her display name and description
  // change), never deleted and created anew: she keeps her alias, her list
  // membership and the directory's spelling, and the next run plans nothing.
  std::string spelled = kContacts;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"alice@partner.example", "Alice@Partner.example"},
           {"alice.partner@morna.example", "Alice.Partner@MORNA.example"}})
    spelled.replace(spelled.find(from), from.size(), to);
  ferroxtest::spit(home / "data/contact/all.yaml", spelled);
  auto r = sync();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto f = institution.ferroxapi().callCounts();
  EXPECT_EQ(f["DeleteContact"], 2) << "only a+b and carol: " << r.out;
  EXPECT_EQ(f["CreateContact"], 7) << "zoe, hans and the five organisations: " << r.out;
  auto alice = contact("alice@partner.example");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->GetAttributeValue("displayName"), "Alice Partner (ABC)") << r.out;
  EXPECT_EQ(alice->GetAttributeValue("mail"), "alice@partner.example");
  EXPECT_EQ(proxies(*alice),
            (Strings{"SMTP:alice@partner.example", "smtp:alice.partner@morna.example"}));
  auto board = institution.find("(cn=morna-dbl-1)");
  ASSERT_EQ(board.size(), 1u);
  bool member = false;
  for (const auto& dn : board.front().GetAttributeValues("member"))
    member = member || ferroxctl::lowerAscii(dn).starts_with("cn=alice@partner.example,");
  EXPECT_TRUE(member) << "alice is still on the list";
  int before = changes();
  auto again = sync();
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(changes(), before) << "converged: " << again.out;
}

}  // namespace

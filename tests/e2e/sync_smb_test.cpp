// sync smb against a private institution, as an operator runs it: the kind's
// own stories (the stories every kind tells are in sync_kinds_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/sync_kind_fixture.hpp"

namespace {

using ferroxtest::KindRun;
using ferroxtest::ProcessResult;
using ferroxtest::Strings;

// Organisation mailbox accounts of two members of morna-vs; the others have
// none and are reported.
std::string memberAccount(const std::string& name, int uid) {
  return "dn: CN=" + name + ",OU=People,dc=ad,dc=kel,dc=example\nobjectClass: top\nobjectClass: " +
         "person\nobjectClass: organizationalPerson\nobjectClass: user\ncn: " + name +
         "\nsn: X\nmail: " + name +
         "@kel.example\ngidNumber: 10000\nuidNumber: " + std::to_string(uid) + "\n\n";
}

constexpr const char* kBoard = R"(- identifier: 40
  displayName: Board
  primaryEmail: board40@abc.morna.example
  emailAliases: [vorstand40@abc.morna.example]
  orgKey: AbC
  ownerGroup: morna-vs
  description: Board
  memberGroups: [morna-vs, morna-vs-fin]
)";

constexpr const char* kIt = R"(- identifier: 7
  displayName: Seven
  primaryEmail: shared7@abc.morna.example
  emailAliases: [seven@abc.morna.example]
  orgKey: abc
  ownerGroup: morna-vs
  description: Seven
  memberGroups: [morna-vs]
- identifier: 3
  displayName: IT
  primaryEmail: it3@abc.morna.example
  orgKey: abc
  ownerGroup: morna-it
  description: IT
  memberGroups: [morna-it]
)";

constexpr const char* kGeneral = R"(- orgKey: abc
  displayNameSuffix: ABC
  sharedMailboxOwner: smb-owner-abc
  sharedMailboxQuota: 10
  memberGroups: [morna-vs, morna-it]
)";

}  // namespace

namespace ferroxtest {

SyncKind smbKind() {
  SyncKind k;
  k.name = "Smb";
  k.words = {"sync",
             "smb",
             "-f",
             "smbs",
             "--globalMailConfigFile",
             "general.yaml",
             "--mailServiceFile",
             "services.yaml"};
  k.ldif = memberAccount("abc-lmeier", 39001) + memberAccount("abc-jkeller", 39002);
  k.files = {{"general.yaml", kGeneral},
             {"services.yaml", ""},
             {"smbs/b.yaml", kBoard},
             {"smbs/a.yaml", kIt}};
  k.changeCalls = everyChangeCall();
  // A converged run plans nothing and asks neither service anything: the
  // current state comes from the directory.
  k.badInputs = {
      {{"smbs/c.yaml", "- identifier: [5\n"}, "c.yaml"},
      {{"smbs/c.yaml",
        "- {identifier: 5, primaryEmail: x@abc.morna.example, orgKey: abc, ownerGroup: morna-vs, "
        "description: X}\n"},
       "DisplayName"},
      {{"smbs/c.yaml",
        "- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
        "ownerGroup: morna-vs}\n"},
       "Description"},
      {{"smbs/c.yaml",
        "- {identifier: 1000, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
        "ownerGroup: morna-vs, description: X}\n"},
       "Shared mailbox 1000 has identifier 1000"},
      {{"smbs/c.yaml",
        "- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: xyz, "
        "ownerGroup: morna-vs, description: X}\n"},
       "which the global mail configuration does not list"},
      {{"smbs/c.yaml",
        "- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: a-b, "
        "ownerGroup: morna-vs, description: X}\n"},
       "a key has 3 to 10 letters"},
      {{"smbs/c.yaml",
        "- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
        "ownerGroup: morna-vs, description: X, memberGroups: [nosuch]}\n"},
       "Group with name nosuch does not exist"},
      {{"smbs/c.yaml",
        "- {identifier: 3, displayName: Other, primaryEmail: x@abc.morna.example, orgKey: abc, "
        "ownerGroup: morna-vs, description: X}\n"},
       "Shared mailbox identifier 3 is given twice: \"IT\" and \"Other\""},
  };
  // The provisioning service refuses every request: the new security groups
  // are not made, each refusal is in the outcome, and the personas were made
  // before the refusals.
  k.refuse = provisioningRefusesAll;
  k.accept = provisioningAccepts;
  k.refusedReportSays = {"{create 3 it3@", "{create 40 board40@", "failed to create resource"};
  k.refusedRunSays = {"Persona does not exist yet, creating it smb-40-abc"};
  k.refusedRunMade = {"(cn=smb-40-abc)", "(cn=smb-3-abc)"};
  k.madeOnceAccepted = {"(cn=morna-smb-40)", "(cn=morna-smb-3)"};
  // Removing everything would take both objects of every mailbox.
  k.emptyDesiredState = {{"smbs/a.yaml", std::nullopt}, {"smbs/b.yaml", std::nullopt}};
  k.deletedWithAll = "(cn=morna-smb-7)";
  return k;
}

}  // namespace ferroxtest

namespace {

class SyncSmb : public ::testing::Test {
 protected:
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    return k.sync(std::move(extra), input);
  }
  std::optional<ferroxsandbox::LdapEntry> entry(const std::string& cn) {
    return k.entry("(cn=" + cn + ")");
  }
  std::string dump() { return k.dump(); }
  // The text of the newest report whose name ends in `suffix`.
  std::string lastReport(const std::string& suffix) { return k.newestReport(suffix); }
  // Leaves only mailbox 3 in the folder, so the seeded mailbox 7 is planned
  // for deletion and nothing else changes it.
  void keepOnlyMailbox3() {
    std::filesystem::remove(home / "smbs/b.yaml");
    std::string it = kIt;
    ferroxtest::spit(home / "smbs/a.yaml", it.substr(it.find("- identifier: 3")));
  }

  KindRun k{ferroxtest::smbKind()};
  ferroxtest::PrivateInstitution& institution = k.institution();
  const ferroxtest::OperatorHome& home = k.home();
};

TEST_F(SyncSmb, CreatesPersonaMailboxAndSecurityGroupThenConverges) {
  // A dry run changes nothing but writes the link file, in number order.
  const std::string seeded = dump();
  auto dry = sync({"--skipConfirmation", "--dryRun"});
  ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_EQ(dump(), seeded);
  EXPECT_EQ(ferroxtest::slurp(home / "tmp/shared_mailbox_for_id.csv"),
            "Security Group,Security Group Mail,Mailbox Username,Mailbox Mail,Send-As "
            "Authorisation\n"
            "morna-smb-3,morna-smb-3@morna.example,smb-3-abc,it3@abc.morna.example,\n"
            "morna-smb-7,morna-smb-7@morna.example,smb-7-abc,shared7@abc.morna.example,\n"
            "morna-smb-40,morna-smb-40@morna.example,smb-40-abc,board40@abc.morna.example,\n");

  auto first = sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.out.find("Execution failed"), std::string::npos) << first.out;
  auto account = entry("smb-40-abc");
  ASSERT_TRUE(account) << first.out;
  EXPECT_EQ(account->GetAttributeValue("mail"), "board40@abc.morna.example");
  EXPECT_EQ(account->GetAttributeValue("displayName"), "Board (ABC)");
  auto group = entry("morna-smb-40");
  ASSERT_TRUE(group) << first.out;
  EXPECT_EQ(group->GetAttributeValue("mail"), "morna-smb-40@morna.example");
  // Members through their organisation accounts, found though the key is
  // written "AbC"; members without one are left out and reported. abc-jkeller
  // is reached through both groups and is a member once.
  EXPECT_EQ(ferroxtest::memberNames(*group), (Strings{"abc-jkeller", "abc-lmeier"})) << first.out;
  // The seeded shared mailbox 7 is kept: both objects exist, so both are updated.
  EXPECT_NE(first.out.find("Persona already: smb-7-abc exists, continue"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Security group already morna-smb-7 exists, continue"),
            std::string::npos)
      << first.out;
  EXPECT_EQ(entry("smb-7-abc")->GetAttributeValue("displayName"), "Seven (ABC)");
  EXPECT_EQ(entry("morna-smb-7")->GetAttributeValue("description"),
            "Security group for: Seven: shared7@abc.morna.example");
  EXPECT_TRUE(entry("morna-smb-3")) << first.out;
  // The operator reads the warnings in the change report.
  const std::string plan = lastReport("pre-execution-report.html");
  EXPECT_NE(plan.find("The shared mailbox 3 does not have any members."), std::string::npos);
  EXPECT_NE(plan.find("were not found in the kel system"), std::string::npos);
  EXPECT_NE(plan.find("sbrunner"), std::string::npos);

  // Converged: a second run plans and changes nothing.
  const std::string after = dump();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(dump(), after) << second.out;
  EXPECT_NE(second.out.find("Got a total of 0 actions"), std::string::npos) << second.out;
}

TEST_F(SyncSmb, AnAddressSpelledInCapitalsIsTheSameAddress) {
  ASSERT_EQ(sync().status, 0);
  // The file spells the mailbox's addresses in capitals and renames it: one
  // update, which keeps the alias and the directory's spelling, and the next
  // run plans nothing.
  std::string spelled = kBoard;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"board40@abc.morna.example", "Board40@ABC.morna.example"},
           {"vorstand40@abc.morna.example", "Vorstand40@Abc.Morna.example"},
           {"displayName: Board", "displayName: Board Team"}})
    spelled.replace(spelled.find(from), from.size(), to);
  ferroxtest::spit(home / "smbs/b.yaml", spelled);
  auto renamed = sync();
  ASSERT_EQ(renamed.status, 0) << renamed.out << renamed.err;
  auto account = entry("smb-40-abc");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->GetAttributeValue("displayName"), "Board Team (ABC)") << renamed.out;
  EXPECT_EQ(account->GetAttributeValue("mail"), "board40@abc.morna.example");
  Strings proxies = account->GetAttributeValues("proxyAddresses");
  EXPECT_NE(std::find(proxies.begin(), proxies.end(), "smtp:vorstand40@abc.morna.example"),
            proxies.end())
      << "the alias is kept: " << renamed.out;
  auto again = sync();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("Got a total of 0 actions"), std::string::npos) << again.out;
}

TEST_F(SyncSmb, RemovedMailboxIsDeletedGroupFirstOnlyWhenConfirmed) {
  keepOnlyMailbox3();
  // Rehearsals change nothing: a dry run, a "no" at the question, no answer.
  const std::string seeded = dump();
  EXPECT_EQ(sync({"--skipConfirmation", "--dryRun"}).status, 0);
  sync({}, "n\n");
  sync({}, "");
  EXPECT_EQ(dump(), seeded);

  // One question per change: the delete of 7 is declined, the create of 3 accepted.
  auto picked = sync({"--actionLevelConfirmation"}, "y\nn\ny\n");
  ASSERT_EQ(picked.status, 0) << picked.out << picked.err;
  EXPECT_NE(picked.out.find("User did not confirm execution"), std::string::npos) << picked.out;
  EXPECT_TRUE(entry("morna-smb-7")) << picked.out;
  EXPECT_TRUE(entry("smb-7-abc")) << picked.out;
  EXPECT_TRUE(entry("morna-smb-3")) << picked.out;
  EXPECT_TRUE(entry("smb-3-abc")) << picked.out;

  // A delete asks again even after the plan was accepted.
  auto declined = sync({}, "y\nn\n");
  EXPECT_TRUE(entry("morna-smb-7")) << declined.out;
  EXPECT_TRUE(entry("smb-7-abc")) << declined.out;
  auto confirmed = sync({"--outputYaml"}, "y\ny\n");
  ASSERT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
  EXPECT_EQ(confirmed.out.find("Execution failed"), std::string::npos) << confirmed.out;
  EXPECT_FALSE(entry("morna-smb-7")) << confirmed.out;
  EXPECT_FALSE(entry("smb-7-abc")) << confirmed.out;
  EXPECT_TRUE(entry("smb-3-abc"));
  EXPECT_NE(lastReport("post-execution-report.yaml").find("ExecutionResult: Success"),
            std::string::npos);

  // Nothing of 7 is left to plan.
  const std::string after = dump();
  auto again = sync({}, "y\n");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(dump(), after) << again.out;
}

TEST_F(SyncSmb, PersonaRemovalFailingAfterTheGroupIsReportedAsHalfDeleted) {
  keepOnlyMailbox3();
  institution.iam().script("DeleteUser1", {.status = 500, .body = "persona is locked"});
  auto half = sync({"--outputYaml"}, "y\ny\n");
  EXPECT_EQ(half.status, 1) << "a failed change fails the run: " << half.out << half.err;
  // The group went first; the persona is still there, and everything says so.
  EXPECT_FALSE(entry("morna-smb-7")) << half.out;
  EXPECT_TRUE(entry("smb-7-abc")) << half.out;
  const std::string said =
      "The security group morna-smb-7 was deleted but removing the persona smb-7-abc failed; "
      "the shared mailbox is half deleted";
  EXPECT_NE(half.out.find(said), std::string::npos) << half.out;
  EXPECT_NE(half.out.find("persona is locked"), std::string::npos) << half.out;
  EXPECT_NE(half.out.find("Execution failed with an error."), std::string::npos) << half.out;
  const std::string report = lastReport("post-execution-report.yaml");
  EXPECT_NE(report.find(said), std::string::npos) << report;
  EXPECT_NE(report.find("ExecutionResult: Error"), std::string::npos) << report;

  // Later runs keep naming the persona whose group is gone.
  institution.iam().clearScripts();
  auto later = sync();
  EXPECT_EQ(later.status, 0) << later.out << later.err;
  EXPECT_NE(later.out.find("Security group for shared mailbox smb-7-abc could not be found."),
            std::string::npos)
      << later.out;
  EXPECT_TRUE(entry("smb-7-abc"));
}

}  // namespace

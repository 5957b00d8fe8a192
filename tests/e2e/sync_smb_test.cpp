// sync smb against a private institution, as an operator runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "cliupdater/updater/check_time.hpp"
#include "fake/signin_service.hpp"
#include "testing/call_counts.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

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

class SyncSmb : public ::testing::Test {
 protected:
  void SetUp() override {
    ferroxtest::spit(home / "general.yaml", kGeneral);
    ferroxtest::spit(home / "services.yaml", "");
    ferroxtest::spit(home / "smbs/b.yaml", kBoard);
    ferroxtest::spit(home / "smbs/a.yaml", kIt);
  }
  ProcessResult run(Strings words, const std::string& input = "") { return home.run(words, input); }
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    Strings words = {"sync",
                     "smb",
                     "-f",
                     "smbs",
                     "--globalMailConfigFile",
                     "general.yaml",
                     "--mailServiceFile",
                     "services.yaml"};
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words, input);
  }
  std::optional<ferroxctl::LdapEntry> entry(const std::string& cn) {
    auto found = institution.find("(cn=" + cn + ")");
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  static Strings memberNames(const ferroxctl::LdapEntry& e) {
    Strings out;
    for (auto dn : e.GetAttributeValues("member")) out.push_back(dn.substr(3, dn.find(',') - 3));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dump() { return institution.dump(); }
  // The text of the newest report whose name ends in `suffix`.
  std::string lastReport(const std::string& suffix) {
    std::string found;
    for (const auto& name : home.reports())
      if (name.ends_with(suffix)) found = ferroxtest::slurp(home / ("tmp/" + name));
    return found;
  }
  // Calls made to the IAM and provisioning services by `action`, by method.
  template <typename Action>
  ferroxtest::CallCounts callsOf(Action action) {
    auto iamBefore = institution.iam().calls();
    auto fxBefore = institution.ferroxapi().callCounts();
    action();
    ferroxtest::CallCounts made;
    ferroxtest::addCallsBetween(iamBefore, institution.iam().calls(), "iam ", made);
    ferroxtest::addCallsBetween(fxBefore, institution.ferroxapi().callCounts(), "ferroxapi ", made);
    return made;
  }
  // Leaves only mailbox 3 in the folder, so the seeded mailbox 7 is planned
  // for deletion and nothing else changes it.
  void keepOnlyMailbox3() {
    std::filesystem::remove(home / "smbs/b.yaml");
    std::string it = kIt;
    ferroxtest::spit(home / "smbs/a.yaml", it.substr(it.find("- identifier: 3")));
  }

  ferroxtest::PrivateInstitution institution{memberAccount("abc-lmeier", 39001) +
                                             memberAccount("abc-jkeller", 39002)};
  ferroxtest::TempDir settings;
  ferroxtest::OperatorHome home{institution.writeSettings(settings.path()),
                                ferroxtest::institutionCredentials(institution)};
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
  EXPECT_EQ(memberNames(*group), (Strings{"abc-jkeller", "abc-lmeier"})) << first.out;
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

TEST_F(SyncSmb, RefusesBadInputBeforeAnyChange) {
  const std::string seeded = dump();
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"- identifier: [5\n", "c.yaml"},
      {"- {identifier: 5, primaryEmail: x@abc.morna.example, orgKey: abc, ownerGroup: morna-vs, "
       "description: X}\n",
       "DisplayName"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs}\n",
       "Description"},
      {"- {identifier: 1000, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs, description: X}\n",
       "Shared mailbox 1000 has identifier 1000"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: xyz, "
       "ownerGroup: morna-vs, description: X}\n",
       "which the global mail configuration does not list"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: a-b, "
       "ownerGroup: morna-vs, description: X}\n",
       "a key has 3 to 10 letters"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs, description: X, memberGroups: [nosuch]}\n",
       "Group with name nosuch does not exist"},
      {"- {identifier: 3, displayName: Other, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs, description: X}\n",
       "Shared mailbox identifier 3 is given twice: \"IT\" and \"Other\""},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(home / "smbs/c.yaml", c.text);
    auto r = sync();
    EXPECT_NE(r.status, 0) << c.text;
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << c.text << r.out << r.err;
  }
  EXPECT_EQ(dump(), seeded);
  auto missing = run({"sync", "smb"});
  EXPECT_NE(missing.out.find("Input yaml file can not be empty"), std::string::npos) << missing.out;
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

TEST_F(SyncSmb, RefusedChangeIsReportedAndNoOutputShowsASecret) {
  // The provisioning service refuses every request: the new security groups
  // are not made, and each refusal is in the outcome.
  institution.ferroxapi().setScript({morna::ferroxapi::ENQUEUED, morna::ferroxapi::ERROR});
  auto refused = sync({"--skipConfirmation", "--outputYaml"});
  EXPECT_EQ(refused.status, 1) << "a failed change fails the run: " << refused.out << refused.err;
  EXPECT_FALSE(entry("morna-smb-40")) << refused.out;
  EXPECT_FALSE(entry("morna-smb-3")) << refused.out;
  const std::string report = lastReport("post-execution-report.yaml");
  for (const char* action : {"{create 3 it3@", "{create 40 board40@"})
    EXPECT_NE(report.find(action), std::string::npos) << report;
  EXPECT_NE(report.find("failed to create resource"), std::string::npos) << report;

  // The personas were made with generated passwords before the refusals.
  // A real run with the HTML reports then makes the groups; no output of
  // either run shows a generated password or a configured secret.
  institution.ferroxapi().setScript({morna::ferroxapi::FINISHED});
  auto created = sync();
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  EXPECT_TRUE(entry("morna-smb-40")) << created.out;
  EXPECT_NE(refused.out.find("Persona does not exist yet, creating it smb-40-abc"),
            std::string::npos)
      << refused.out;
  const auto reports = home.reports();
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const std::string& name) {
    return name.ends_with("post-execution-report.html");
  })) << testing::PrintToString(reports);
  std::vector<std::string> texts = {refused.out, refused.err, created.out, created.err};
  for (const auto& name : home.reports())
    texts.push_back(ferroxtest::slurp(home / ("tmp/" + name)));
  const std::regex generated("[0-9A-Za-z]{31}#");  // the shape of a generated password
  for (const auto& text : texts) {
    EXPECT_FALSE(std::regex_search(text, generated)) << text;
    for (const auto& secret : home.secrets()) {
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST_F(SyncSmb, ConvergedRunCallsNoChangeAndReadsFromTheDirectory) {
  ASSERT_EQ(sync().status, 0);
  auto made = callsOf([&] {
    auto second = sync();
    EXPECT_EQ(second.status, 0) << second.out << second.err;
  });
  // The current state comes from the directory: neither service is asked anything.
  EXPECT_EQ(made, ferroxtest::CallCounts{});
}

// The engine's guard against an emptied folder holds for shared mailboxes:
// removing everything would take both objects of every mailbox.
TEST_F(SyncSmb, EmptyFolderStopsBeforeDeletingEveryMailbox) {
  for (const char* file : {"smbs/a.yaml", "smbs/b.yaml"}) std::filesystem::remove(home / file);
  const std::string held = dump();
  auto stopped = sync({}, "y\ny\n");
  EXPECT_EQ(stopped.status, 1) << stopped.out;
  EXPECT_NE(stopped.out.find("--allowDeleteAll"), std::string::npos) << stopped.out;
  EXPECT_EQ(dump(), held);
  EXPECT_TRUE(entry("morna-smb-7") && entry("smb-7-abc"));
}

}  // namespace

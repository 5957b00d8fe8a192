// sync dbl against a private institution, as an operator runs it: the
// kind's own stories (the stories every kind tells are in sync_kinds_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/sync_kind_fixture.hpp"

namespace {

using ferroxtest::KindRun;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::Strings;

// Runs the real sync command on YAML list files in a temporary home and then reads the private
// institution's directory to see what happened. Each test writes files below dbls, calls sync, and
// checks the exit status, the printed text, the list entries and the counters of the provisioning
// and IAM services. Directory dumps and counters are taken before a run and compared afterwards,
// which is how the tests prove that a rehearsal, a rejected input or a converged run changed
// nothing. The YAML texts are edited by string replacement, so their exact wording matters to the
// tests.
constexpr const char* kBoard = R"(- identifier: 7
  type: groupMembers
  displayName: Board
  primaryEmail: board7@morna.example
  emailAliases: [vorstand7@morna.example]
  orgKey: MORNA
  ownerGroup: morna-vs
  memberGroups: [morna-vs]
  memberEmails: [alice@partner.example]
)";

// A second list with the organisation key in small letters and without aliases or contacts, so
// these keys may be left out. It serves as an extra file beside the board, or replaces the board's
// file to make list 7 undesired.
constexpr const char* kIt = R"(- identifier: 8
  type: groupMembers
  displayName: IT
  primaryEmail: it8@morna.example
  orgKey: morna
  ownerGroup: morna-it
  memberGroups: [morna-it]
)";

}  // namespace

namespace ferroxtest {

SyncKind dblKind() {
  SyncKind k;
  k.name = "Dbl";
  k.words = {"sync", "dbl", "-f", "dbls"};
  k.ldif = slurp(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/org.ldif");
  k.files = {{"dbls/a.yaml", kBoard}, {"dbls/b.yml", "- identifier: 9\n"}};  // b: not a list file
  k.changeCalls = everyChangeCall();
  // A converged run asks the provisioning service nothing and reads the
  // members once at most per desired list.
  k.convergedIamCalls = 1;
  k.badInputs = {
      {{"dbls/c.yaml", "- identifier: [7\n"}, "c.yaml"},
      {{"dbls/c.yaml",
        std::string(kBoard).replace(std::string(kBoard).find("morna-vs\n"), 8, "nope")},
       "Group with name nope does not exist\n"},
      {{"dbls/c.yaml", kBoard},
       "Distribuiton list with name morna-dbl-7 is not unique, possibly duplicate identifier 7\n"},
      {{"dbls/c.yaml", std::string(kIt).replace(0, 15, "- identifier: 1000")},
       "Distribution list morna-dbl-1000 has identifier 1000"},
      {{"dbls/c.yaml",
        "- {identifier: 9, type: groupMembers, primaryEmail: x9@morna.example, orgKey: morna, "
        "ownerGroup: morna-it}\n"},
       "DisplayName"},
  };
  // The provisioning service refuses every request: both creates are in the outcome.
  k.refuse = [](KindRun& run) {
    run.write({"dbls/c.yaml", kIt});
    provisioningRefusesAll(run);
  };
  k.accept = provisioningAccepts;
  k.refusedReportSays = {"{create morna-dbl-7", "{create morna-dbl-8", "failed to create resource"};
  k.madeOnceAccepted = {"(cn=morna-dbl-7)", "(cn=morna-dbl-8)"};
  k.emptyDesiredState = {{"dbls/a.yaml", std::nullopt}};  // only the non-list file is left
  k.deletedWithAll = "(cn=morna-dbl-7)";
  return k;
}

}  // namespace ferroxtest

namespace {

class SyncDbl : public ::testing::Test {
 protected:
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    return k.sync(std::move(extra), input);
  }
  // The list entry as the directory holds it.
  std::optional<ferroxsandbox::LdapEntry> list(int number) {
    return k.entry("(cn=morna-dbl-" + std::to_string(number) + ")");
  }
  KindRun k{ferroxtest::dblKind()};
  ferroxtest::PrivateInstitution& institution = k.institution();
  const ferroxtest::OperatorHome& home = k.home();
};

TEST_F(SyncDbl, CreatesListsConvergesUpdatesAndDeletesOnlyWhenConfirmed) {
  auto first = sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  auto board = list(7);
  ASSERT_TRUE(board) << first.out;
  EXPECT_EQ(board->GetAttributeValue("mail"), "board7@morna.example");
  EXPECT_EQ(board->GetAttributeValue("displayName"), "Board (MORNA)");
  Strings proxies = board->GetAttributeValues("proxyAddresses");
  EXPECT_NE(std::find(proxies.begin(), proxies.end(), "smtp:vorstand7@morna.example"),
            proxies.end());
  // Accounts of the group and its subgroups, found though the organisation
  // key is written in capitals, and the contact.
  EXPECT_EQ(ferroxtest::memberNames(*board),
            (Strings{"alice@partner.example", "jkeller", "lmeier", "mfischer", "sbrunner"}));
  EXPECT_FALSE(list(9));

  // Converged: a second run changes nothing.
  int before = k.changes();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(k.changes(), before) << second.out;

  // A changed alias and a new member group are one update and one member change.
  std::string changed = kBoard;
  changed.replace(changed.find("vorstand7"), 9, "vorstand77");
  changed.replace(changed.find("[morna-vs]\n  member"), 10, "[morna-vs, morna-it]");
  ferroxtest::spit(home / "dbls/a.yaml", changed);
  auto third = sync();
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  proxies = list(7)->GetAttributeValues("proxyAddresses");
  EXPECT_NE(std::find(proxies.begin(), proxies.end(), "smtp:vorstand77@morna.example"),
            proxies.end());
  EXPECT_EQ(std::find(proxies.begin(), proxies.end(), "smtp:vorstand7@morna.example"),
            proxies.end());
  // The institution spells one account "TMueller": the same member as "tmueller".
  EXPECT_EQ(ferroxtest::memberNames(*list(7)),
            (Strings{"TMueller", "alice@partner.example", "jkeller", "lmeier", "lschmid",
                     "mfischer", "nweber", "sbrunner"}));
  before = k.changes();
  auto fourth = sync();
  ASSERT_EQ(fourth.status, 0) << fourth.out << fourth.err;
  EXPECT_EQ(k.changes(), before) << "converged again: " << fourth.out;

  // A removed file plans a delete, which waits for its own confirmation.
  ferroxtest::spit(home / "dbls/a.yaml", kIt);
  auto declined = sync({}, "y\nn\n");
  EXPECT_TRUE(list(7)) << declined.out;
  EXPECT_TRUE(list(8)) << declined.out;
  auto confirmed = sync({}, "y\ny\n");
  EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
  EXPECT_FALSE(list(7)) << confirmed.out;
}

TEST_F(SyncDbl, OneChangeAtATimeDoesOnlyWhatWasAccepted) {
  ferroxtest::spit(home / "dbls/c.yaml", kIt);
  // Yes to the run, no to deleting the three lists the institution already
  // holds, yes to list 7, no (an empty answer) to list 8; member changes are
  // not asked about.
  auto r = sync({"--actionLevelConfirmation", "--outputYaml"}, "y\nn\nn\nn\ny\n\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(list(7)) << r.out;
  EXPECT_FALSE(list(8)) << r.out;
  EXPECT_TRUE(list(1) && list(42) && list(123)) << "declined deletes did not happen";
  EXPECT_EQ(ferroxtest::memberNames(*list(7)),
            (Strings{"alice@partner.example", "jkeller", "lmeier", "mfischer", "sbrunner"}));
  // The declined list gets no member change either, and so no error for it.
  EXPECT_EQ(institution.iam().calls()["ModifyPutMembers1"], 1) << r.out;
  EXPECT_EQ(r.out.find("Execution failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipped because the resource morna-dbl-8 was not created"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(k.newestReport("post-execution-report.yaml").find("ExecutionResult: Error"),
            std::string::npos);

  // The next run makes up for the declined list, and only for it.
  auto again = sync();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  ASSERT_TRUE(list(8)) << again.out;
  EXPECT_FALSE(ferroxtest::memberNames(*list(8)).empty()) << again.out;
}

TEST_F(SyncDbl, AnAddressSpelledInCapitalsIsTheSameAddress) {
  ASSERT_EQ(sync().status, 0);
  // The file spells the list's addresses and a member contact's in capitals
  // and renames the list: one update, which keeps the alias, the member and
  // the directory's spelling, and the next run plans nothing.
  std::string spelled = kBoard;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"board7@morna.example", "Board7@MORNA.example"},
           {"vorstand7@morna.example", "Vorstand7@Morna.example"},
           {"[alice@partner.example]", "[Alice@Partner.example]"},
           {"displayName: Board", "displayName: Board Team"}})
    spelled.replace(spelled.find(from), from.size(), to);
  ferroxtest::spit(home / "dbls/a.yaml", spelled);
  auto renamed = sync();
  ASSERT_EQ(renamed.status, 0) << renamed.out << renamed.err;
  auto board = list(7);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->GetAttributeValue("displayName"), "Board Team (MORNA)") << renamed.out;
  EXPECT_EQ(board->GetAttributeValue("mail"), "board7@morna.example");
  EXPECT_EQ(board->GetAttributeValues("proxyAddresses"),
            (Strings{"SMTP:board7@morna.example", "smtp:vorstand7@morna.example"}))
      << renamed.out;
  EXPECT_EQ(ferroxtest::memberNames(*board),
            (Strings{"alice@partner.example", "jkeller", "lmeier", "mfischer", "sbrunner"}))
      << renamed.out;
  int before = k.changes();
  auto again = sync();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(k.changes(), before) << again.out;
}

}  // namespace

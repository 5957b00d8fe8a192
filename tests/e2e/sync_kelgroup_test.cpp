// sync kelgroup as an operator runs it: the kind's own stories (the stories
// every kind tells are in sync_kinds_test.cpp). The organisation's groups are
// mirrored into a private institution for real, and, against a sandbox of its
// own where the People service's calls are counted, People is asked no more
// than needed.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <set>

#include "support/text.hpp"
#include "testing/private_sandbox.hpp"
#include "testing/sync_kind_fixture.hpp"

namespace ferroxtest {

SyncKind kelgroupKind() {
  SyncKind k;
  k.name = "Kelgroup";
  k.words = {"sync", "kelgroup", "-f", "data/kel-groups.yaml"};
  const std::string seed = requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed";
  k.ldif = slurp(seed + "/org.ldif");
  k.files = {{"data/kel-groups.yaml", slurp(seed + "/data/kel-groups.yaml")}};
  k.changeCalls = everyChangeCall();
  // Groups are never deleted: the groups nobody desires are planned again,
  // and nothing is sent for them.
  k.convergedPlan = {"delete MORNA-Board", "delete morna-alt-projekt"};
  k.convergedSays = "We don't delete groups.";
  k.convergedPlanShows = {
      "Plan: 0 to delete, 0 to update, 0 to create, 0 member updates, 2 announced, not executed",
      "  delete         MORNA-Board (MORNA-Board@groups.kel.example) — announced, not executed",
      "Summary: 0 succeeded, 0 failed, 2 skipped, 0 not executed. Reports: ./tmp/"};
  k.convergedIamCalls = 0;
  k.badInputs = {
      {{"data/kel-groups.yaml", "- identifier: morna-it-web\n- identifier: [oops]\n"},
       "data/kel-groups.yaml: line 2, column 15: [1].identifier: expected text"},
      {{"data/kel-groups.yaml", "- identifier: morna-no-such-group\n"},
       "groups/morna-no-such-group not found"},
  };
  // The IAM web service refuses one create; the others go ahead.
  k.refuse = iamRefusesOnce("Create1");
  k.accept = iamAccepts;
  k.refusedReportSays = {"IAM is down"};
  k.refusedRunSays = {"IAM is down"};
  k.refusedRunMade = {"(cn=morna-xyz-vs)"};
  return k;
}

}  // namespace ferroxtest

namespace {

using ferroxtest::KindRun;
using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;
using ferroxtest::ProcessResult;
using Strings = std::vector<std::string>;

// Runs the real sync command in an operator's workspace and checks the sandbox behind it, through
// directory searches, whole dumps, call counters and the report files. The command words here are
// extended per test with the options under test, and the run's effect is read from the directory
// rather than from its output alone. One test works out the expected number of People calls from
// the seed data instead of fixing it. Dumps must be taken before the run they are compared with.
const Strings kSync = {"sync", "kelgroup", "-f", "data/kel-groups.yaml"};

// Takes the words by value, so the shared command stays as it is for the next call.
Strings with(Strings words, const Strings& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The member names of group `cn` in the directory (lower case).
std::set<std::string> members(KindRun& k, const std::string& cn) {
  std::set<std::string> out;
  if (auto group = k.entry("(cn=" + cn + ")"))
    for (const auto& name : ferroxtest::memberNames(*group))
      out.insert(ferroxctl::lowerAscii(name));
  return out;
}

class SyncKelgroupPeople : public ::testing::Test {
 protected:
  PrivateSandbox sandbox;
  OperatorWorkspace ws{sandbox};
};

TEST(SyncKelgroup, MirrorsTheOrganisation) {
  KindRun k(ferroxtest::kelgroupKind());
  const std::string ignored = k.entryText("(cn=morna-it-admin)");
  ASSERT_NE(ignored, "(none)");
  auto first = k.sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Got a total of"), std::string::npos);

  // Visible in the directory: a new board below a new unit, the unit holding
  // everyone below it and its subgroups, the stale board mended.
  auto xyz = k.entry("(cn=morna-xyz-vs)");
  ASSERT_TRUE(xyz) << first.out;
  EXPECT_EQ(xyz->GetAttributeValue("description"), "morna-synced: Board of Xyz");
  EXPECT_TRUE(members(k, "morna-xyz-vs").contains("morna-xyz-vs-fin"));
  EXPECT_TRUE(members(k, "morna-it").contains("morna-it-infra"));
  EXPECT_TRUE(members(k, "morna-it").contains("tmueller"))
      << "the account the directory spells TMueller";
  EXPECT_FALSE(members(k, "morna-it").contains("jdoe")) << "a former member is removed";
  auto abc = k.entry("(cn=morna-abc-vs)");
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->GetAttributeValue("description"), "morna-synced: Board of Abc");
  EXPECT_FALSE(members(k, "morna-abc-vs").contains("jdoe"));
  EXPECT_FALSE(k.entry("(cn=morna-14-archiv)")) << "archived generations stay out";
  EXPECT_EQ(k.entryText("(cn=morna-it-admin)"), ignored) << "an ignored group is left as it was";
  std::string reports;
  for (const auto& r : k.home().reports()) reports += ferroxtest::slurp(k.home() / ("tmp/" + r));
  EXPECT_NE(reports.find("kelid usernames were not found"), std::string::npos)
      << "members without an account are reported";
}

// What the caches allow, worked out from the organisation itself: People is
// asked once per desired group (its record) and once for its members (a
// listing with subgroups), the boards' direct members together (one batch of
// their groups, one listing of their users), the group tree twice; the
// directory once per member account.
TEST_F(SyncKelgroupPeople, AsksPeopleOncePerGroupAndFlag) {
  YAML::Node people = YAML::LoadFile(sandbox.seedDir() + "/people.yaml");
  std::map<std::string, YAML::Node> byId;
  for (const auto& g : people["groups"]) byId[g["id"].as<std::string>()] = YAML::Node(g);
  std::set<std::string> desired;
  auto addWithAncestors = [&](std::string id) {
    while (!id.empty() && byId.contains(id) && desired.insert(id).second)
      id = byId[id]["parent"] ? byId[id]["parent"].as<std::string>() : "";
  };
  for (const auto& k : YAML::LoadFile(ws / "data/kel-groups.yaml"))
    addWithAncestors(k["identifier"].as<std::string>());
  for (const auto& [id, g] : byId) {
    auto type = g["type"].as<std::string>();
    bool archived =
        id.starts_with("morna-13") || id.starts_with("morna-14") || id.starts_with("morna-16");
    if ((type == "KS" || type == "OU") && !archived) addWithAncestors(id);
  }
  int boards = 0, boardMembers = 0;
  for (const auto& id : desired)
    if (byId[id]["type"].as<std::string>() == "KS") {
      ++boards;
      boardMembers += byId[id]["members"] ? static_cast<int>(byId[id]["members"].size()) : 0;
    }

  // Without a file People is asked nothing.
  const auto asked = sandbox.peopleCalls();
  auto none = ws.run({"sync", "kelgroup", "--skipConfirmation"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(sandbox.peopleCalls(), asked) << none.out;

  auto run = ws.run(with(kSync, {"--skipConfirmation", "--dryRun"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  auto calls = sandbox.peopleCalls();
  EXPECT_EQ(calls["ListGroups"], 1) << "the loader's listing serves the processor too";
  ASSERT_TRUE(boards > 0 && boards <= 100 && boardMembers > 0) << "one batch of boards";
  EXPECT_EQ(calls["GetGroup"], 0) << "every group is taken from the listing";
  EXPECT_EQ(calls["BatchGetGroup"], 1);
  EXPECT_EQ(calls["ListUsers"], static_cast<int>(desired.size()) - boards + 1);
  EXPECT_EQ(calls["GetUser"], 0) << "every board member is in the listing";
  auto iam = sandbox.iamControl("GET", "/_sandbox/calls");
  ASSERT_EQ(iam.status, 0) << iam.err;
  EXPECT_EQ(iam.out, "{}") << "a dry run asks the IAM web service nothing";
}

TEST(SyncKelgroup, OneChangeAtATimeDoesOnlyWhatWasAccepted) {
  KindRun k(ferroxtest::kelgroupKind());
  const std::string before = k.dump();
  auto r = k.sync({"--actionLevelConfirmation"}, "y\n" + std::string(200, '\n'));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(k.dump(), before);
  EXPECT_FALSE(k.entry("(cn=morna-xyz-vs)")) << "declined creates did not happen";
  EXPECT_EQ(r.out.find("Execution failed"), std::string::npos)
      << "the members of a declined group are not changed either\n"
      << r.out;
}

}  // namespace

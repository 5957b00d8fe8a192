// sync kelgroup against a sandbox of its own, as an operator runs it: the
// organisation's groups are mirrored into the institution for real, a second
// run converges, rehearsals change nothing, bad input stops before the first
// change, no secret leaks and the services are asked no more than needed.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "testing/private_sandbox.hpp"

namespace {

using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;
using ferroxtest::ProcessResult;
using Strings = std::vector<std::string>;

const Strings kSync = {"sync", "kelgroup", "-f", "data/kel-groups.yaml"};

Strings with(Strings words, const Strings& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The planned changes of a YAML report: "type id" each.
Strings plannedIn(const std::string& yamlReport) {
  Strings out;
  for (const auto& action : YAML::LoadFile(yamlReport))
    out.push_back(action["Type"].as<std::string>() + " " +
                  action["TargetSystemResourceId"].as<std::string>());
  return out;
}

// The member names of group `cn` in the directory (lower case).
std::set<std::string> members(const PrivateSandbox& s, const std::string& cn) {
  std::set<std::string> out;
  std::smatch m;
  std::string text = s.search("(cn=" + cn + ")", {"member"});
  std::regex re("member: (?:CN|cn)=([^,]+),");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    std::string name = (*it)[1];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.insert(name);
  }
  return out;
}

class SyncCommand : public ::testing::Test {
 protected:
  std::string lastReport() const {
    auto all = ws.reports();
    return all.empty() ? "" : ws / ("tmp/" + all.back());
  }
  PrivateSandbox sandbox;
  OperatorWorkspace ws{sandbox};
};

TEST_F(SyncCommand, MirrorsTheOrganisationAndConverges) {
  const std::string before = sandbox.dump();
  auto first = ws.run(with(kSync, {"--skipConfirmation"}));
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Got a total of"), std::string::npos);

  // Visible in the directory: a new board below a new unit, the unit holding
  // everyone below it and its subgroups, the stale board mended.
  std::string xyz = sandbox.search("(cn=morna-xyz-vs)", {"description", "kelTargets"});
  EXPECT_NE(xyz.find("description: morna-synced: Board of Xyz"), std::string::npos) << xyz;
  EXPECT_TRUE(members(sandbox, "morna-xyz-vs").contains("morna-xyz-vs-fin"));
  EXPECT_TRUE(members(sandbox, "morna-it").contains("morna-it-infra"));
  EXPECT_TRUE(members(sandbox, "morna-it").contains("tmueller"))
      << "the account the directory spells TMueller";
  EXPECT_FALSE(members(sandbox, "morna-it").contains("jdoe")) << "a former member is removed";
  std::string abc = sandbox.search("(cn=morna-abc-vs)", {"description"});
  EXPECT_NE(abc.find("description: morna-synced: Board of Abc"), std::string::npos) << abc;
  EXPECT_FALSE(members(sandbox, "morna-abc-vs").contains("jdoe"));
  EXPECT_EQ(sandbox.search("(cn=morna-14-archiv)", {"cn"}), "") << "archived generations stay out";
  const std::string ignored = sandbox.search("(cn=morna-it-admin)", {"*"});
  EXPECT_NE(before.find(ignored.substr(0, ignored.size() - 1)), std::string::npos)
      << "an ignored group is left as it was";
  std::string firstReports;
  for (const auto& r : ws.reports()) firstReports += ferroxtest::slurp(ws / ("tmp/" + r));
  EXPECT_NE(firstReports.find("kelid usernames were not found"), std::string::npos)
      << "members without an account are reported";

  // The second run plans only the deletes that send nothing.
  auto second = ws.run(with(kSync, {"--skipConfirmation", "--outputYaml"}));
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  auto reports = ws.reports();
  ASSERT_GE(reports.size(), 2u);
  std::string pre;
  for (const auto& r : reports)
    if (r.find("pre-execution") != std::string::npos && r.ends_with(".yaml"))
      pre = ws / ("tmp/" + r);
  ASSERT_FALSE(pre.empty());
  EXPECT_EQ(plannedIn(pre), (Strings{"delete MORNA-Board", "delete morna-alt-projekt"}));
  EXPECT_NE(second.err.find("We don't delete groups."), std::string::npos);

  // No secret in any output or report.
  std::string everything = first.out + first.err + second.out + second.err;
  for (const auto& r : ws.reports()) everything += ferroxtest::slurp(ws / ("tmp/" + r));
  EXPECT_NE(everything.find("<html"), std::string::npos) << "the HTML reports of the first run";
  for (const auto& secret : ws.secrets()) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(everything.find(secret), std::string::npos) << "a configured secret leaked";
  }
  EXPECT_EQ(everything.find("Bearer "), std::string::npos);
}

// What the caches allow, worked out from the organisation itself: People is
// asked once per desired group (its record) and once for its members (a
// listing with subgroups, or a board's direct members one by one), the group
// tree twice; the directory once per member account.
TEST_F(SyncCommand, AsksPeopleOncePerGroupAndFlag) {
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

  auto run = ws.run(with(kSync, {"--skipConfirmation", "--dryRun"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  auto calls = sandbox.peopleCalls();
  EXPECT_EQ(calls["ListGroups"], 2) << "the loader and the processor";
  EXPECT_EQ(calls["GetGroup"], static_cast<int>(desired.size()) + boards);
  EXPECT_EQ(calls["ListUsers"], static_cast<int>(desired.size()) - boards);
  EXPECT_EQ(calls["GetUser"], boardMembers);
  auto iam = sandbox.iamControl("GET", "/_sandbox/calls");
  ASSERT_EQ(iam.status, 0) << iam.err;
  EXPECT_EQ(iam.out, "{}") << "a dry run asks the IAM web service nothing";
}

TEST_F(SyncCommand, RehearsalsChangeNothing) {
  const std::string before = sandbox.dump();
  struct Case {
    Strings extra;
    std::string input;
  } cases[] = {
      {{"--dryRun", "--skipConfirmation"}, ""},
      {{}, "n\n"},
      {{}, ""},  // end of input at the question
  };
  for (const auto& c : cases) {
    auto r = ws.run(with(kSync, c.extra), c.input);
    EXPECT_TRUE(r.status == 0 || c.input.empty()) << r.out << r.err;
    EXPECT_EQ(sandbox.dump(), before) << ::testing::PrintToString(c.extra) << c.input;
  }

  // One change at a time: only the accepted ones happen.
  auto r = ws.run(with(kSync, {"--actionLevelConfirmation"}), "y\n" + std::string(200, '\n'));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(sandbox.dump(), before);
  EXPECT_EQ(sandbox.search("(cn=morna-xyz-vs)", {"cn"}), "") << "declined creates did not happen";
  EXPECT_EQ(r.out.find("Execution failed"), std::string::npos)
      << "the members of a declined group are not changed either\n"
      << r.out;
}

TEST_F(SyncCommand, BadInputStopsBeforeTheFirstChange) {
  const std::string before = sandbox.dump();
  struct Case {
    std::string file;
    std::string expected;
  } cases[] = {
      {"- identifier: morna-it-web\n- identifier: [oops]\n",
       "data/bad.yaml: line 2, column 15: [1].identifier: expected text"},
      {"- identifier: morna-no-such-group\n", "groups/morna-no-such-group not found"},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(ws / "data/bad.yaml", c.file);
    auto r = ws.run({"sync", "kelgroup", "-f", "data/bad.yaml", "--skipConfirmation"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out << r.err;
    EXPECT_EQ(sandbox.dump(), before);
  }
  const auto asked = sandbox.peopleCalls();
  auto none = ws.run({"sync", "kelgroup", "--skipConfirmation"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("Input yaml file can not be empty"), std::string::npos) << none.out;
  EXPECT_EQ(sandbox.peopleCalls(), asked) << "no service contacted without a file";
}

TEST_F(SyncCommand, ARefusedChangeIsReportedAndTheRunGoesOn) {
  auto scripted = sandbox.iamControl("PUT", "/_sandbox/scripts/Create1",
                                     R"({"status": 500, "body": "{\"message\":\"IAM is down\"}",
                                         "contentType": "application/json", "times": 1})");
  ASSERT_EQ(scripted.status, 0) << scripted.err;
  auto r = ws.run(with(kSync, {"--skipConfirmation", "--outputYaml"}));
  ASSERT_EQ(r.status, 1) << "a failed change fails the run: " << r.out << r.err;
  EXPECT_NE(r.out.find("IAM is down"), std::string::npos) << r.out;
  std::string post;
  for (const auto& name : ws.reports())
    if (name.find("post-execution") != std::string::npos)
      post = ferroxtest::slurp(ws / ("tmp/" + name));
  EXPECT_NE(post.find("IAM is down"), std::string::npos) << "the outcome report names it";
  EXPECT_NE(sandbox.search("(cn=morna-xyz-vs)", {"cn"}), "") << "the other creates went ahead";
}

}  // namespace

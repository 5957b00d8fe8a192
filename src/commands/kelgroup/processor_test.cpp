// The desired side of the group kind: the input file, the default groups and
// ancestors from People, and the processing that completes each group,
// against a private People service and a directory of accounts.
#include "commands/kelgroup/processor.hpp"

#include <gtest/gtest.h>

#include "commands/kelgroup/processing_state.hpp"
#include "commands/kelgroup/yaml_loader.hpp"
#include "commands/utils/caches.hpp"
#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "servis/rud/people/client.hpp"
#include "support/exit.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "syncer/differ.hpp"
#include "testing/account_directory.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::kelgroup {
namespace {

namespace people = ::rud::people;
using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;
using Names = std::vector<std::string>;

constexpr auto KS = people::GROUP_OBJECT_TYPE_KS;
constexpr auto OU = people::GROUP_OBJECT_TYPE_OU;
constexpr auto OIOE = people::GROUP_OBJECT_TYPE_OIOE;

// An organisation unit with a board (KS) below it, a team below the board, a
// project team, an archived generation and an unrelated tag.
ferroxsandbox::PeopleDirectory organisation() {
  // The types decide what the loader picks: only morna-abc and morna-abc-vs are default groups
  // here. The two archived ones carry matching types but excluded names, and morna-tag-x has no
  // type set.
  auto org = peopleGroup("morna-abc", "", {"users/1"}, OU);
  org.set_description("Member organisation ABC");
  auto board = peopleGroup("morna-abc-vs", "morna-abc", {"users/2", "users/3"}, KS);
  board.set_description("Board of ABC");
  // users/4 sits in two teams below the same unit, which shows whether a unit counts a person
  // twice. users/5 has a People record but no account, and is also in two desired groups.
  return {{org, board, peopleGroup("morna-abc-vs-fin", "morna-abc-vs", {"users/4"}, OIOE),
           peopleGroup("morna-abc-ak1", "morna-abc", {"users/4", "users/5"}, OIOE),
           peopleGroup("morna-14-alt", "", {"users/1"}, OU),
           peopleGroup("morna-13-vs", "morna-14-alt", {}, KS),
           peopleGroup("morna-tag-x", "", {"users/5"})},
          {peopleUser("users/1", "jdoe"), peopleUser("users/2", "ASmith"),
           peopleUser("users/3", "bmeier"), peopleUser("users/4", "cwong"),
           peopleUser("users/5", "dnone")}};
}

class KelgroupDesired : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(ctx));
    ferroxtest::signInWith("token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(service.address())),
                                            ferroxtest::slotContexts());
    kelUsers = ferroxtest::readingKelUsers(directory);
    directory.accounts = {"jdoe", "asmith", "bmeier", "cwong"};  // dnone has none
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // Each call overwrites the same file; the returned state does not depend on it or on the loader
  // afterwards.
  Result<std::shared_ptr<syncer::ResourceProcessingState>> load(const std::string& yaml) {
    ferroxtest::spit(dir / "groups.yaml", yaml);
    return YamlLoader(dir / "groups.yaml", *groups).Load();
  }
  // Fresh caches each time, so the call counts of a test start with nothing remembered.
  ProcessorImpl processor() {
    return ProcessorImpl(*groups, std::make_shared<GroupMembershipCache>(*groups),
                         std::make_shared<KelUserAccountExistsCache>(*kelUsers));
  }
  static Names ids(syncer::ResourceProcessingState& s) { return *s.ListTargetSystemIds(); }
  static entity::KelGroup& group(syncer::ResourceProcessingState& s, const std::string& id) {
    // An unknown id throws, which fails the test instead of adding an empty group.
    return *kelgroupState(s).groups.at(id);
  }
  // A method that was not called counts as zero.
  int calls(const std::string& method) { return service.calls()[method]; }

  // Accepts just the token that SetUp signs in with.
  ferroxsandbox::PeopleService service{organisation(),
                                       [](std::string_view t) { return t == "token"; }};
  ferroxtest::AccountDirectory directory;
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<KelUserManager> kelUsers;
  ferroxtest::TempDir dir;
};

TEST_F(KelgroupDesired, InputDefaultsAndAncestorsEachOnce) {
  auto empty = load("");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(ids(**empty), (Names{"morna-abc", "morna-abc-vs"}))
      << "boards and units, not the archived generations 13, 14 and 16";

  auto named = load(
      "- identifier: morna-abc-vs-fin\n  description: ignored\n"
      "- {identifier: morna-abc-vs, members: [ignored]}\n"
      "- identifier: morna-tag-x\n");
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(ids(**named), (Names{"morna-abc", "morna-abc-vs", "morna-abc-vs-fin", "morna-tag-x"}));
  EXPECT_EQ(group(**named, "morna-abc-vs-fin").KelName, "") << "only the identifier is set";

  auto unknown = load("- identifier: morna-gone\n");
  ASSERT_TRUE(unknown) << "an identifier People lacks stays in the desired state";
  EXPECT_EQ(ids(**unknown), (Names{"morna-abc", "morna-abc-vs", "morna-gone"}));
  auto p = processor();
  auto failed = p.Process(**unknown);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("groups/morna-gone not found"), std::string::npos)
      << failed.error().message;
  EXPECT_EQ(calls("GetGroup"), 1) << "only the group the listing lacks is asked for alone";
}

TEST_F(KelgroupDesired, BadInputNamesFileLineAndField) {
  std::pair<std::string, std::string> cases[] = {
      {"- identifier: morna-abc\n- identifier: [a, b]\n",
       "groups.yaml: line 2, column 15: [1].identifier: expected text"},
      {"- identifier: morna-abc\n- description: no identifier\n",
       "groups.yaml: line 2, column 3: [1]: the record names no group identifier"},
      {"- identifier: [unclosed\n", "invalid YAML"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = load(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message.find(expected), std::string::npos) << r.error().message;
  }
  // Load must decode and check the input before it lists groups; swapping the two would make this
  // count rise.
  EXPECT_EQ(calls("ListGroups"), 0) << "nothing asked before the file reads";
  EXPECT_FALSE(YamlLoader(dir / "missing.yaml", *groups).Load());
}

TEST_F(KelgroupDesired, ProcessingFillsEachGroupFromPeople) {
  auto state = load("- identifier: morna-abc-vs-fin\n- identifier: morna-abc-ak1\n");
  ASSERT_TRUE(state) << state.error().message;
  auto p = processor();
  EXPECT_EQ(p.Description(), "Standard kelgroup processing");
  auto warnings = p.Process(**state);
  ASSERT_TRUE(warnings) << warnings.error().message;

  const auto& org = group(**state, "morna-abc");
  EXPECT_EQ(org.KelName, "morna-abc");
  EXPECT_EQ(org.KelDescription, "morna-synced: Member organisation ABC");
  EXPECT_EQ(org.Targets, (Names{"LDAPS", "AD"}));
  std::set<std::string> everyone(org.UserMembers.begin(), org.UserMembers.end());
  EXPECT_EQ(everyone, (std::set<std::string>{"jdoe", "ASmith", "bmeier", "cwong"}))
      << "a unit counts everyone below it";
  EXPECT_EQ(org.SubGroupIdentifiers, (Names{"morna-abc-vs", "morna-abc-ak1"}));
  EXPECT_EQ(org.Members.size(), 6u);
  EXPECT_EQ(
      std::set<std::string>(org.Members.begin(), org.Members.end()),
      (std::set<std::string>{"jdoe", "ASmith", "bmeier", "cwong", "morna-abc-vs", "morna-abc-ak1"}))
      << "members as they are: the service finds a member by its exact name";

  const auto& board = group(**state, "morna-abc-vs");
  EXPECT_EQ(board.UserMembers, (Names{"ASmith", "bmeier"})) << "a board counts direct members";
  EXPECT_EQ(board.SubGroupIdentifiers, Names{"morna-abc-vs-fin"});
  EXPECT_EQ(board.Members, (Names{"ASmith", "bmeier", "morna-abc-vs-fin"}));
  for (const auto* g : {&org, &board}) {
    EXPECT_EQ(g->Members.capacity(), g->Members.size()) << g->KelName << ": no spare room";
    EXPECT_EQ(g->UserMembers.capacity(), g->UserMembers.size()) << g->KelName;
  }

  ASSERT_EQ(warnings->size(), 1u);
  EXPECT_EQ((*warnings)[0].Msg,
            "A total of 1 kelid usernames were not found in the kel system and therefore could "
            "not be added to the groups lists: [dnone]")
      << "dnone is in two groups, listed once";
  EXPECT_EQ((*warnings)[0].TargetSystemResourceId, "kelgroup-processing-general");

  // People once per group and flag, the directory once for all five accounts.
  EXPECT_EQ(calls("ListGroups"), 1) << "the loader's listing serves the processor too";
  EXPECT_EQ(calls("GetGroup"), 0) << "each group's record is the listing's";
  EXPECT_EQ(calls("ListUsers"), 3 + 1) << "the unit, the two teams, the board's members";
  EXPECT_EQ(calls("BatchGetGroup"), 1) << "the board";
  EXPECT_EQ(calls("GetUser"), 0);
  EXPECT_EQ(directory.searches, 1);
}

TEST_F(KelgroupDesired, AllMembersFoundGivesNoWarning) {
  // Works after SetUp because the manager reads this same directory object.
  directory.accounts.insert("dnone");
  auto state = load("");
  ASSERT_TRUE(state);
  auto p = processor();
  auto warnings = p.Process(**state);
  ASSERT_TRUE(warnings);
  EXPECT_TRUE(warnings->empty());
}

// Guards the pairing of two spellings: UserMembers keeps the case that People uses, and Members is
// lowered for the comparison. Were Members to keep ASmith, each run would plan a member change
// against asmith.
TEST_F(KelgroupDesired, NamesThatDifferOnlyInCasePlanNothing) {
  auto state = load("");
  ASSERT_TRUE(state);
  auto p = processor();
  ASSERT_TRUE(p.Process(**state));
  // The institution's copy with its members spelled in other letters (the
  // directory keeps the spelling an account was created with).
  auto current = std::make_shared<ProcessingStateImpl>();
  // UserMembers, SubGroupIdentifiers and Targets stay empty in the copy, so the empty plan also
  // shows that differences there do not count.
  for (const auto& [id, g] : kelgroupState(**state).groups) {
    auto copy = std::make_shared<entity::KelGroup>();
    copy->Identifier = id;
    copy->KelName = id;
    copy->KelDescription = g->KelDescription;
    for (const auto& m : g->Members) copy->Members.push_back(lowerAscii(m));
    current->groups.emplace(id, copy);
  }
  EXPECT_EQ(group(**state, "morna-abc-vs").UserMembers[0], "ASmith");
  // The same update path as the sync command uses, so this plan matches what a real run would
  // compare.
  auto differ =
      syncer::NewDefaultDiffer(syncer::NewDiffResourceImpl({"KelFields.KelDescription"}), true, {});
  auto plan = differ->Diff(*current, **state);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_TRUE(plan->empty()) << "desired ASmith against current asmith";
}

// The death check runs the statement in a child process, so the stop does not end the other tests.
TEST(KelgroupParts, AStateOfAnotherKindStopsTheProgram) {
  ferroxtest::TestState other;
  EXPECT_DEATH(kelgroupState(other),
               "Process should only be called with a kelgroups processing state.");
}

}  // namespace
}  // namespace ferroxctl::kelgroup

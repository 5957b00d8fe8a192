/*
 * Checks the simulated People service at three levels: the seed file by itself, a service on a
 * small hand-made directory, and the running shared sandbox reached through its settings. The
 * latter two sign in with a token, ask through the tool's own client, and end by putting the
 * built-in settings back for whatever test runs next in the process.
 */
#include "fake/people_service.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fake/signin_service.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"
#include "testing/service_accounts.hpp"

namespace ferroxsandbox {
namespace {

namespace people = ::rud::people;

std::string seedFile() {
  return ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/people.yaml";
}

TEST(PeopleSeed, IsAConsistentOrganisation) {
  auto seed = loadPeopleSeed(seedFile());
  ASSERT_TRUE(seed) << seed.error().message;
  std::set<std::string> groups, users, types, withoutMail;
  // Names are gathered before the second loop over the groups, because a parent may stand after
  // its child in the file.
  for (const auto& g : seed->groups) groups.insert(g.name());
  for (const auto& u : seed->users) {
    // insert reports whether the name was new, so a repeated user name fails here.
    EXPECT_TRUE(users.insert(u.name()).second) << "duplicate " << u.name();
    EXPECT_NE(u.name(), u.username());
    if (u.email().empty()) withoutMail.insert(u.name());
  }
  for (const auto& g : seed->groups) {
    types.insert(people::GroupObjectType_Name(g.object_type()));
    EXPECT_TRUE(g.parent_name().empty() || groups.contains(g.parent_name())) << g.name();
    for (const auto& m : g.members()) {
      EXPECT_TRUE(users.contains(m)) << g.name() << " " << m;
    }
  }
  EXPECT_EQ(types.size(), 6u);  // every object type occurs
  // At least one user without an address has to stay in the seed.
  EXPECT_FALSE(withoutMail.empty());
  EXPECT_FALSE(loadPeopleSeed("/nonexistent/people.yaml"));
}

// Batches and listings over several groups as the tool relies on: a batch
// answers the groups it has (members unless view BASIC); a transitive filter
// naming several groups lists every user below any of them once, in the
// directory's order, page by page when asked.
TEST(PeopleFake, AnswersBatchesAndListingsOverSeveralGroups) {
  // An empty parent makes a top-level group; the prefix groups/ is added to both ids, while
  // members are given as full names.
  auto group = [](const std::string& id, const std::string& parent,
                  std::vector<std::string> members) {
    people::Group g;
    g.set_name("groups/" + id);
    if (!parent.empty()) g.set_parent_name("groups/" + parent);
    for (auto& m : members) g.add_members(m);
    return g;
  };
  // a-b lies below a, so the filter on a must reach users/1 and users/3 through it. users/3 is
  // also in c, which shows whether duplicates are dropped, and users/5 is only in d, which the
  // listing does not name.
  PeopleDirectory d{{group("a", "", {"users/2"}), group("a-b", "a", {"users/1", "users/3"}),
                     group("c", "", {"users/3", "users/4"}), group("d", "", {"users/5"})},
                    {}};
  for (const char* n : {"users/1", "users/2", "users/3", "users/4", "users/5"})
    d.users.emplace_back().set_name(n);
  PeopleService service{d, [](std::string_view t) { return t == "token"; }};
  ASSERT_TRUE(service.start(ferroxtest::trustSandboxPki()));
  ferroxtest::signInWith("token");
  auto client = ferroxctl::getPeopleClient(service.address());
  ASSERT_TRUE(client);
  auto contexts = ferroxtest::slotContexts();

  people::BatchGetGroupRequest batch;
  // groups/gone does not exist, hence two groups in the answer, in the order asked.
  for (const char* n : {"groups/c", "groups/gone", "groups/a"}) batch.add_names(n);
  // The unspecified view must include the two members of c, BASIC none.
  for (auto view : {people::Group::VIEW_UNSPECIFIED, people::Group::BASIC}) {
    batch.set_view(view);
    auto got = (*client)->BatchGetGroup(*contexts(), batch);
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_EQ(got->groups_size(), 2);
    EXPECT_EQ(got->groups(0).name(), "groups/c");
    EXPECT_EQ(got->groups(1).name(), "groups/a");
    EXPECT_EQ(got->groups(0).members_size(), view == people::Group::BASIC ? 0 : 2);
  }

  auto list = [&](int pageSize) {
    people::ListUsersRequest request;
    request.set_page_size(pageSize);
    for (const char* n : {"groups/c", "groups/a"})
      request.mutable_filter()->add_group_membership_transitive(n);
    std::vector<std::string> names;
    // The bound of ten pages stops the test if the service kept handing out tokens.
    for (int pages = 0; pages < 10; ++pages) {
      auto got = (*client)->ListUsers(*contexts(), request);
      // An error comes back as a one-element list, so the comparison below fails and shows its
      // message.
      if (!got) return std::vector<std::string>{got.error().message};
      for (const auto& u : got->users()) names.push_back(u.name());
      if (got->next_page_token().empty()) break;
      request.set_page_token(got->next_page_token());
    }
    return names;
  };
  const std::vector<std::string> below{"users/1", "users/2", "users/3", "users/4"};
  EXPECT_EQ(list(0), below) << "users/3 is in both; users/5 in neither";
  EXPECT_EQ(list(3), below);
  // list(0) needs one call for everything; list(3) needs two, with three users and then one.
  EXPECT_EQ(service.calls()["ListUsers"], 1 + 2);
  ferroxctl::setSettings(ferroxctl::Settings::builtIn());
}

// The shared sandbox: People answers with a token of the sandbox sign-in
// server and refuses anything else.
TEST(SandboxPeople, AnswersWithTheSignInServersTokensOnly) {
  auto state = ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE");
  auto s = ferroxctl::Settings::withOverrides(ferroxtest::requiredEnv("FERROXCTL_SANDBOX"));
  ASSERT_TRUE(s) << s.error().message;
  ferroxctl::setSettings(*s);
  auto account = ferroxtest::seededServiceAccount(state);
  ASSERT_TRUE(account) << account.error().message;
  auto token = ferroxtest::requestAccessToken(s->keycloakDomain, "MORNA", *account);
  ASSERT_TRUE(token) << token.error().message;

  ferroxtest::signInWith(*token);
  ferroxctl::GroupManager manager(std::move(*ferroxctl::getPeopleClient(s->peopleAddress)),
                                  ferroxtest::slotContexts());
  auto chain = manager.GetParentGroupNamesOfGroup("groups/morna-it-infra");
  ASSERT_TRUE(chain) << chain.error().message;
  // The chain runs from the topmost group down to the one asked for, which is included.
  EXPECT_EQ(*chain, (std::vector<std::string>{"groups/morna-org", "groups/morna-it",
                                              "groups/morna-it-infra"}));
  auto it = manager.GetMembersOfGroup("morna-it", true);
  ASSERT_TRUE(it);
  EXPECT_EQ(it->size(), 4u);  // the department and its two teams, each person once

  // One added character makes the token invalid, and the same manager must now be refused.
  ferroxtest::signInWith(*token + "x");
  auto refused = manager.ListWithMembers();  // List would answer its first listing
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("Unauthenticated"), std::string::npos);
  ferroxctl::setSettings(ferroxctl::Settings::builtIn());
}

}  // namespace
}  // namespace ferroxsandbox

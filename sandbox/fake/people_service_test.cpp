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
  for (const auto& g : seed->groups) groups.insert(g.name());
  for (const auto& u : seed->users) {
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
  EXPECT_FALSE(withoutMail.empty());
  EXPECT_FALSE(loadPeopleSeed("/nonexistent/people.yaml"));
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
  EXPECT_EQ(*chain, (std::vector<std::string>{"groups/morna-org", "groups/morna-it",
                                              "groups/morna-it-infra"}));
  auto it = manager.GetMembersOfGroup("morna-it", true);
  ASSERT_TRUE(it);
  EXPECT_EQ(it->size(), 4u);  // the department and its two teams, each person once

  ferroxtest::signInWith(*token + "x");
  auto refused = manager.List();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("Unauthenticated"), std::string::npos);
  ferroxctl::setSettings(ferroxctl::Settings::builtIn());
}

}  // namespace
}  // namespace ferroxsandbox

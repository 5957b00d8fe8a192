#include "manager/group_manager.hpp"

#include <grpcpp/server_context.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "fake/grpc_server.hpp"
#include "fake/people_service.hpp"
#include "rud/people/people.grpc.pb.h"
#include "servis/rud/people/client.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"

namespace ferroxctl {
namespace {

namespace people = ::rud::people;
using Names = std::vector<std::string>;

using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;

auto group(const std::string& id, const std::string& parent, Names members) {
  return peopleGroup(id, parent, std::move(members));
}
auto user(const std::string& name, const std::string& username) {
  return peopleUser(name, username);
}

// The groups a, a-b and a-b-c form one chain and "empty" stands apart. Group a-b lists users/3
// before users/2, so the group's own order can be told from the service's. The two users named
// twin have no group and differ only in their resource names.
ferroxsandbox::PeopleDirectory fixture() {
  return {{group("a", "", {"users/1"}), group("a-b", "a", {"users/3", "users/2"}),
           group("a-b-c", "a-b", {"users/4"}), group("empty", "", {})},
          {user("users/1", "anna"), user("users/2", "ben"), user("users/3", "cleo"),
           user("users/4", "dan"), user("users/5", "twin"), user("users/6", "twin")}};
}

Names usernames(const std::vector<people::User>& users) {
  Names names;
  for (const auto& u : users) names.push_back(u.username());
  return names;
}

// A private People service over TLS with the sandbox certificate; it accepts
// only the token the stub authenticator hands out.
class PeopleManagers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(ctx));
    ferroxtest::signInWith("good-token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(service.address())),
                                            ferroxtest::slotContexts());
    users = std::make_unique<UserManager>(std::move(*getPeopleClient(service.address())),
                                          ferroxtest::slotContexts());
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // Declared before the managers and so destroyed after them: the service outlives the clients
  // that are connected to it.
  ferroxsandbox::PeopleService service{fixture(),
                                       [](std::string_view t) { return t == "good-token"; }};
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<UserManager> users;
};

TEST_F(PeopleManagers, EveryMethodSendsTheBearerTokenOfAFreshContext) {
  std::pair<const char*, std::function<bool()>> calls[] = {
      {"List", [&] { return groups->List().has_value(); }},
      {"Get", [&] { return groups->Get("groups/a", people::Group::BASIC).has_value(); }},
      {"BatchGet",
       [&] {
         return groups->BatchGet({"groups/a", "groups/empty"}).has_value();
       }},
      {"GetMembersOfGroup+", [&] { return groups->GetMembersOfGroup("a", true).has_value(); }},
      {"GetMembersOfGroup", [&] { return groups->GetMembersOfGroup("a-b", false).has_value(); }},
      {"GetParentGroupNamesOfGroup",
       [&] { return groups->GetParentGroupNamesOfGroup("groups/a-b").has_value(); }},
      {"GetUsers",
       [&] {
         return groups->GetUsers({"users/1", "users/2"}).has_value();
       }},
      {"GetUserByUsername", [&] { return users->GetUserByUsername("anna").has_value(); }},
  };
  for (auto& [name, call] : calls) EXPECT_TRUE(call()) << name;

  ferroxtest::signInWith("forged-token");
  // A fresh manager, as the first one keeps its listing of the groups.
  groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(service.address())),
                                          ferroxtest::slotContexts());
  for (auto& [name, call] : calls) EXPECT_FALSE(call()) << name;
  auto refused = groups->GetUsers({"users/1"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "rpc error: code = Unauthenticated desc = invalid access token");
}

TEST_F(PeopleManagers, ListAndGetReturnTheServiceAnswer) {
  auto all = groups->List();
  ASSERT_TRUE(all) << all.error().message;
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ((*all)[1].name(), "groups/a-b");
  EXPECT_EQ((*all)[1].parent_name(), "groups/a");
  EXPECT_EQ((*all)[1].members_size(), 0);  // asked with view BASIC

  auto full = groups->Get("groups/a-b", people::Group::INCLUDE_MEMBERS);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->members_size(), 2);
  auto missing = groups->Get("groups/nope", people::Group::BASIC);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "rpc error: code = NotFound desc = groups/nope not found");

  auto batch = groups->BatchGet({"groups/empty", "groups/a"});
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 2u);
  // The second entry is groups/a with its one member; "empty" has none, so the check also shows
  // that the answer follows the order of the request.
  EXPECT_EQ((*batch)[1].members_size(), 1);  // view left unspecified: members included

  // The chain runs from the root down and ends with the group itself.
  EXPECT_EQ(*groups->GetParentGroupNamesOfGroup("groups/a-b-c"),
            (Names{"groups/a", "groups/a-b", "groups/a-b-c"}));
}

// The parts of a sync each list the groups: one listing serves them all,
// while a failed one is not kept and is asked again.
TEST_F(PeopleManagers, TheGroupListingIsAskedOnceAManager) {
  auto first = groups->List();
  ASSERT_TRUE(first) << first.error().message;
  auto again = groups->List();
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), first->size());
  for (std::size_t i = 0; i < first->size(); ++i)
    EXPECT_EQ((*again)[i].SerializeAsString(), (*first)[i].SerializeAsString()) << i;
  EXPECT_EQ(service.calls()["ListGroups"], 1);
  EXPECT_EQ(*groups->GetParentGroupNamesOfGroup("groups/a-b"), (Names{"groups/a", "groups/a-b"}));
  EXPECT_EQ(service.calls()["ListGroups"], 1);

  GroupManager other(std::move(*getPeopleClient(service.address())), ferroxtest::slotContexts());
  service.refuse("ListGroups");
  EXPECT_FALSE(other.List());
  EXPECT_FALSE(other.List());
  EXPECT_EQ(service.calls()["ListGroups"], 3) << "a failed listing is asked again";
}

TEST_F(PeopleManagers, MembersOfAGroupWithAndWithoutSubgroups) {
  auto direct = groups->GetMembersOfGroup("a-b", false);
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(usernames(*direct), (Names{"cleo", "ben"}));  // in the group's member order

  auto below = groups->GetMembersOfGroup("a", true);
  ASSERT_TRUE(below);
  // Includes dan, who is two levels down in a-b-c, and leaves out the twins, who are in no group.
  EXPECT_EQ(usernames(*below), (Names{"anna", "ben", "cleo", "dan"}));  // the service's order

  // auto makes a copy of the counts, so later calls do not change it.
  auto before = service.calls();
  auto none = groups->GetMembersOfGroup("empty", false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto after = service.calls();
  EXPECT_EQ(after["GetGroup"] - before["GetGroup"], 1);
  // With no member names there is nothing to look up: one GetGroup call is the whole cost.
  EXPECT_EQ(after["GetUser"], before["GetUser"]);
}

TEST_F(PeopleManagers, GetUsersKeepsTheOrderAndFailsWhole) {
  EXPECT_EQ(usernames(*groups->GetUsers({"users/4", "users/1"})), (Names{"dan", "anna"}));
  auto before = service.calls()["GetUser"];
  EXPECT_TRUE(groups->GetUsers({})->empty());
  EXPECT_EQ(service.calls()["GetUser"], before);
  auto broken = groups->GetUsers({"users/1", "users/404", "users/2"});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "rpc error: code = NotFound desc = users/404 not found");
  // users/1 and users/404 were asked for, users/2 was not. The user already found is not returned.
  EXPECT_EQ(service.calls()["GetUser"], before + 2);  // stops at the first failure
}

TEST_F(PeopleManagers, GetUserByUsernameTakesTheFirstAnswer) {
  auto twin = users->GetUserByUsername("twin");
  ASSERT_TRUE(twin);
  // Both twins match; users/5 comes first in the fixture and is the one returned.
  EXPECT_EQ(twin->name(), "users/5");
  auto nobody = users->GetUserByUsername("nobody");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().message,
            "The username for the query has not returned a listUsersResponse.\n");
}

TEST_F(PeopleManagers, TlsRefusesAServerOutsideTheTrustedRoots) {
  auto ctx = ferroxtest::trustSandboxPki();
  ctx.serverCertFile = ctx.stateDir + "/pki/other-server.pem";
  ctx.serverKeyFile = ctx.stateDir + "/pki/other-server.key";
  ferroxsandbox::PeopleService stranger{fixture(), [](std::string_view) { return true; }};
  ASSERT_TRUE(stranger.start(ctx));
  GroupManager manager(std::move(*getPeopleClient(stranger.address())), ferroxtest::slotContexts());
  auto refused = manager.List();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("rpc error: code = Unavailable"))
      << refused.error().message;
  EXPECT_NE(
      refused.error().message.find(
          "the certificate of 127.0.0.1 is not trusted: unable to get local issuer certificate"),
      std::string::npos)
      << refused.error().message;
  EXPECT_EQ(stranger.calls()["ListGroups"], 0);
}

// Boards for the prefetch: "vs" names a member twice, one the listings leave
// out and one whose resource name two users bear; "vs-team" below it adds a
// user the boards do not name; "broken" names a user People lacks.
ferroxsandbox::PeopleDirectory boards() {
  ferroxsandbox::PeopleDirectory d{
      {group("vs", "", {"users/1", "users/2", "users/1", "users/hidden", "users/twin"}),
       group("vs-team", "vs", {"users/5"}), group("vs2", "", {"users/3"}), group("empty", "", {}),
       group("broken", "", {"users/1", "users/404", "users/2"})},
      {user("users/1", "anna"), user("users/2", "ben"), user("users/3", "cleo"),
       user("users/5", "eve"), user("users/hidden", "hal"), user("users/twin", "tom"),
       user("users/twin", "tim")}};
  for (int i = 0; i < 150; ++i)
    d.groups.push_back(
        group("many-" + std::to_string(i), "", {"users/" + std::to_string(i % 3 + 1)}));
  return d;
}

// A lookup's answer as text: the users in order, whole, or the error.
std::string answer(const Result<std::vector<people::User>>& users) {
  if (!users) return "error: " + users.error().message;
  std::string all;
  for (const auto& u : users.value()) all += u.ShortDebugString() + "\n";
  return all;
}

Names manyBoards() {
  Names ids;
  for (int i = 0; i < 150; ++i) ids.push_back("many-" + std::to_string(i));
  return ids;
}

TEST(PeoplePrefetch, BoardsAnswerAsTheirOwnLookupsWouldInFewerCalls) {
  struct Calls {
    int batches, listings, groups, users;  // BatchGetGroup, ListUsers, GetGroup, GetUser
  };
  struct Case {
    const char* name;
    Names ids;
    int pageSize;
    const char* refused;
    Calls prefetch;  // what the prefetch asks
    Calls lookups;   // what the lookups after it still ask
  } cases[] = {
      {"present, absent and without members",
       {"vs2", "empty", "gone"},
       0,
       "",
       {1, 1, 0, 0},
       {0, 0, 1, 0}},
      {"a member twice, one unlisted, one name of two users",
       {"vs"},
       0,
       "",
       {1, 1, 0, 0},
       {0, 0, 0, 2}},
      {"a listing in pages", {"vs", "vs2"}, 2, "", {1, 3, 0, 0}, {0, 0, 0, 2}},
      {"a member People lacks ends the lookup", {"broken"}, 0, "", {1, 1, 0, 0}, {0, 0, 0, 1}},
      {"a hundred groups a call", manyBoards(), 0, "", {2, 2, 0, 0}, {0, 0, 0, 0}},
      {"a refused batch", {"vs2", "empty", "gone"}, 0, "BatchGetGroup", {1, 0, 0, 0}, {0, 0, 3, 1}},
      {"a refused listing", {"vs2", "broken"}, 0, "ListUsers", {1, 1, 0, 0}, {0, 0, 0, 3}},
  };
  auto ctx = ferroxtest::trustSandboxPki();
  ferroxtest::signInWith("token");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ferroxsandbox::PeopleService service{boards(), [](std::string_view t) { return t == "token"; }};
    ASSERT_TRUE(service.start(ctx));
    service.hideFromListings({"users/hidden"});
    GroupManager manager(std::move(*getPeopleClient(service.address())),
                         ferroxtest::slotContexts());
    std::vector<std::string> oneByOne;
    for (const auto& id : c.ids) oneByOne.push_back(answer(manager.GetMembersOfGroup(id, false)));

    service.setDefaultPageSize(c.pageSize);
    if (*c.refused) service.refuse(c.refused);
    auto counted = [&] {
      auto n = service.calls();
      return Calls{n["BatchGetGroup"], n["ListUsers"], n["GetGroup"], n["GetUser"]};
    };
    auto minus = [](Calls a, Calls b) {
      return std::vector<int>{a.batches - b.batches, a.listings - b.listings, a.groups - b.groups,
                              a.users - b.users};
    };
    auto start = counted();
    PeopleAnswers known = manager.PrefetchMembersOfGroups(c.ids);
    auto prefetched = counted();
    EXPECT_EQ(minus(prefetched, start), minus(c.prefetch, {}));
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(answer(manager.GetMembersOfGroup(c.ids[i], false, known)), oneByOne[i]) << c.ids[i];
    EXPECT_EQ(minus(counted(), prefetched), minus(c.lookups, {}));
  }
  setSettings(Settings::builtIn());
}

// A People service whose listings never end: every page names a next one,
// with `entries` entries of `nameBytes` bytes each; with `repeat`, the token
// of the second page comes back on every later one.
class EndlessListings final : public people::People::Service {
 public:
  EndlessListings(int entries, std::size_t nameBytes, bool repeat)
      : entries_(entries), nameBytes_(nameBytes), repeat_(repeat) {}
  grpc::Status ListUsers(grpc::ServerContext*, const people::ListUsersRequest*,
                         people::ListUsersResponse* reply) override {
    for (int i = 0; i < entries_; ++i) reply->add_users()->set_name(std::string(nameBytes_, 'u'));
    reply->set_next_page_token(nextToken());
    return grpc::Status::OK;
  }
  grpc::Status ListGroups(grpc::ServerContext*, const people::ListGroupsRequest*,
                          people::ListGroupsResponse* reply) override {
    for (int i = 0; i < entries_; ++i) reply->add_groups()->set_name(std::string(nameBytes_, 'g'));
    reply->set_next_page_token(nextToken());
    return grpc::Status::OK;
  }
  int calls() const { return calls_; }

 private:
  std::string nextToken() {
    int n = ++calls_;
    return "page-" + std::to_string(repeat_ && n > 1 ? 2 : n + 1);
  }
  int entries_;
  std::size_t nameBytes_;
  bool repeat_;
  std::atomic<int> calls_{0};
};

TEST(PeopleListings, AServiceThatPagesForeverIsLeftAtALimit) {
  struct Case {
    const char* name;
    int entries;
    std::size_t nameBytes;
    bool repeat;
    std::string error;
    int calls;
  } cases[] = {
      {"empty pages", 0, 1, false, "the People service's listing passed its limit of 20 pages", 20},
      {"full pages", 7, 1, false, "the People service's listing passed its limit of 50 entries", 8},
      {"big entries", 1, 1000, false, "the People service's listing passed its limit of 4096 bytes",
       5},
      {"a token again", 1, 1, true,
       "the People service repeated the page token \"page-2\" of a listing", 2},
  };
  auto ctx = ferroxtest::trustSandboxPki();
  ferroxtest::signInWith("any-token");
  for (const auto& c : cases) {
    for (bool listUsers : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (listUsers ? ", users" : ", groups"));
      EndlessListings endless(c.entries, c.nameBytes, c.repeat);
      auto server = ferroxsandbox::GrpcServer::start(endless, {}, ctx);
      ASSERT_TRUE(server) << server.error().message;
      GroupManager manager(std::move(*getPeopleClient((*server)->address())),
                           ferroxtest::slotContexts());
      manager.Listings = {.maxPages = 20, .maxEntries = 50, .maxBytes = 4096};
      auto failure = [](const auto& listed) { return listed ? "listed" : listed.error().message; };
      EXPECT_EQ(listUsers ? failure(manager.ListAllUsers()) : failure(manager.ListWithMembers()),
                c.error);
      EXPECT_EQ(endless.calls(), c.calls);
      (*server)->stop();
    }
  }
  setSettings(Settings::builtIn());
}

}  // namespace
}  // namespace ferroxctl

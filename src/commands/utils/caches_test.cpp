/*
 * Runs the lookup caches against a sandbox people service and a fake account directory, and checks
 * both the answers and how often each source was asked. The fixture is built anew for each test,
 * so the call and search counters start at zero and the expected numbers add up over one test
 * body. Group and user lookups that fail are asked again, whereas an account the directory does
 * not have is an answer in itself and is stored. The later tests fill the caches ahead through the
 * prefetch functions and compare the outcome with lookups made one by one.
 */
#include "commands/utils/caches.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fake/people_service.hpp"
#include "manager/directory.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "servis/rud/people/client.hpp"
#include "support/settings.hpp"
#include "testing/account_directory.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"

namespace ferroxctl {
namespace {

namespace people = ::rud::people;
using Names = std::vector<std::string>;

using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;

class Caches : public ::testing::Test {
 protected:
  // The order matters: the service starts with the context that the PKI set-up returns, and the
  // clients need the address of a running service. The token signed in with is the one that the
  // service's predicate accepts.
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(people.start(ctx));
    ferroxtest::signInWith("token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(people.address())),
                                            ferroxtest::slotContexts());
    users = std::make_unique<UserManager>(std::move(*getPeopleClient(people.address())),
                                          ferroxtest::slotContexts());
    kelUsers = ferroxtest::readingKelUsers(directory);
  }
  // The settings outlive the fixture, so the built-in ones are put back for whichever test runs
  // next.
  void TearDown() override { setSettings(Settings::builtIn()); }

  // A method that was not called has no entry and counts as 0. A misspelt method name therefore
  // reads as 0 too, which matters where a test expects no calls.
  int calls(const std::string& method) {
    auto c = people.calls();
    return c.contains(method) ? c[method] : 0;
  }

  // abc-vs lies below abc, so abc has one direct member (jdoe) and three with subgroups. Many of
  // the counts expected below follow from these two groups and three users.
  ferroxsandbox::PeopleService people{
      {{peopleGroup("abc", "", {"users/1"}), peopleGroup("abc-vs", "abc", {"users/2", "users/3"})},
       {peopleUser("users/1", "jdoe"), peopleUser("users/2", "asmith"),
        peopleUser("users/3", "bmeier")}},
      [](std::string_view t) { return t == "token"; }};
  // Declared before the managers, as the service is: members are destroyed in reverse order, so
  // the managers go first and the sources they read from last.
  ferroxtest::AccountDirectory directory;
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<UserManager> users;
  std::unique_ptr<KelUserManager> kelUsers;
};

TEST_F(Caches, PeopleIsAskedOncePerGroupAndFlag) {
  GroupMembershipCache cache(*groups);
  for (int i = 0; i < 3; ++i) {
    auto all = cache.Get("abc", true);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(std::set<std::string>(all->begin(), all->end()),
              (std::set<std::string>{"jdoe", "asmith", "bmeier"}));
  }
  // Three lookups with subgroups made one listing. The direct lookup that follows uses GetGroup
  // instead, which is how the two kinds of lookup are told apart by their counters.
  EXPECT_EQ(calls("ListUsers"), 1);
  auto direct = cache.Get("abc", false);
  ASSERT_TRUE(direct);
  EXPECT_EQ(*direct, Names{"jdoe"});
  EXPECT_EQ(calls("GetGroup"), 1) << "abc without subgroups is another key";
  ASSERT_TRUE(cache.Get("abc", false));
  EXPECT_EQ(calls("GetGroup"), 1);

  // A failure is not stored: the next lookup asks again.
  EXPECT_FALSE(cache.Get("missing", false));
  // Both failing lookups reach the service: one GetGroup for abc and two for the missing group
  // make 3.
  EXPECT_FALSE(cache.Get("missing", false));
  EXPECT_EQ(calls("GetGroup"), 3);

  UserCache userCache(*users);
  for (int i = 0; i < 2; ++i) {
    auto u = userCache.Get("asmith");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->name(), "users/2");
  }
  EXPECT_FALSE(userCache.Get("nobody"));
  EXPECT_FALSE(userCache.Get("nobody"));
  // One listing for abc with its subgroups, one for asmith, whose second lookup is answered by the
  // cache, and two for nobody, since a user not found is not stored.
  EXPECT_EQ(calls("ListUsers"), 1 + 1 + 2);
}

TEST_F(Caches, PrefetchedDirectMembersAreAnsweredWithoutAsking) {
  GroupMembershipCache plain(*groups);
  auto oneByOne = plain.Get("abc-vs", false);
  ASSERT_TRUE(oneByOne);
  ASSERT_TRUE(plain.Get("abc", false));
  // Both groups were looked up directly just before, so nothing is left to ask and no batch call
  // is made.
  plain.PrefetchDirectMembers({"abc-vs", "abc"});
  EXPECT_EQ(calls("BatchGetGroup"), 0) << "groups already known are not asked again";

  // A second cache starts empty although it shares the manager with the first; what is stored
  // belongs to the cache, not to the manager.
  GroupMembershipCache cache(*groups);
  cache.PrefetchDirectMembers({"abc-vs", "missing"});
  EXPECT_EQ(calls("BatchGetGroup"), 1);
  EXPECT_EQ(calls("ListUsers"), 1);
  // The counters already include the calls made through the first cache, so the checks below
  // compare with these values instead of fixed numbers.
  const int gets = calls("GetGroup"), users = calls("GetUser");
  auto prefetched = cache.Get("abc-vs", false);
  ASSERT_TRUE(prefetched);
  EXPECT_EQ(*prefetched, *oneByOne);
  EXPECT_EQ(calls("GetGroup"), gets);
  EXPECT_EQ(calls("GetUser"), users);
  // The prefetch reports nothing about the missing group and stores nothing for it, so the lookup
  // makes one GetGroup call and fails there.
  EXPECT_FALSE(cache.Get("missing", false)) << "asked on its own, and not found";
  EXPECT_EQ(calls("GetGroup"), gets + 1);
  ASSERT_TRUE(cache.Get("abc-vs", true));
  EXPECT_EQ(calls("ListUsers"), 2) << "with subgroups: its own listing";
}

TEST_F(Caches, AListingAnsweredInPagesIsReadToItsEnd) {
  // With one entry a page, the three users take three ListUsers calls. A reader that stopped after
  // the first page would return a single member.
  people.setDefaultPageSize(1);
  GroupMembershipCache cache(*groups);
  auto all = cache.Get("abc", true);
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(all->size(), 3u);
  EXPECT_EQ(calls("ListUsers"), 3);
  auto listed = groups->List();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(Caches, TheDirectoryIsAskedOncePerAccount) {
  directory.accounts = {"abc-jdoe", "asmith"};
  KelUserAccountExistsCache exists(*kelUsers);
  // The first round makes one search for each of the two names and the second round none, hence 2
  // searches.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(exists.Check("abc-jdoe"), true);
    EXPECT_EQ(exists.Check("nobody"), false) << "a stored false answers too";
  }
  EXPECT_EQ(directory.searches, 2);

  KelUserAccountCache accounts(*kelUsers);
  for (int i = 0; i < 2; ++i) {
    auto found = accounts.Get("asmith");
    // Two levels are checked: the outer result tells whether the search worked, the inner one
    // whether there is an account. For nobody the outer one holds and the inner one is empty.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->Username, "asmith");
    auto none = accounts.Get("nobody");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
  }
  EXPECT_EQ(directory.searches, 4);

  directory.failing = {"busy"};
  // This is false only for a failed search. A plain "no account" would be a result that holds
  // false, which is why the checks above compare with true and false.
  EXPECT_FALSE(exists.Check("busy"));
  EXPECT_FALSE(accounts.Get("busy"));
  directory.failing.clear();
  directory.accounts.insert("busy");
  EXPECT_EQ(exists.Check("busy"), true) << "the failure was not stored";
  // After the 4 searches so far come two failing ones, one from each cache, and the repeated check
  // that succeeds.
  EXPECT_EQ(directory.searches, 7);
}

TEST_F(Caches, TheDirectoryIsAskedOncePerAddress) {
  directory.accounts = {"asmith"};
  directory.addresses = {{"anna.smith@morna.example", "asmith"}};
  KelUserByEmailCache byEmail(*kelUsers);
  for (int i = 0; i < 3; ++i) {
    auto found = byEmail.Get("anna.smith@morna.example");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->Username, "asmith");
    auto none = byEmail.Get("x@outside.example");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << "an address without an account is stored too";
  }
  EXPECT_EQ(directory.searches, 2);
}

TEST_F(Caches, MailboxUsernamesPreferTheOrganisationAccount) {
  // jdoe has abc-jdoe; asmith only a personal account; bmeier none.
  directory.accounts = {"abc-jdoe", "jdoe", "asmith"};
  GroupMembershipCache cache(*groups);
  KelUserAccountExistsCache exists(*kelUsers);
  // Takes 5 searches: abc-jdoe, abc-asmith and abc-bmeier first, then asmith and bmeier for the
  // two without an organisation account. The personal account jdoe is not searched for, because
  // abc-jdoe was found.
  auto withKelid = GetMailboxUsernamesForGroup(cache, exists, "abc", "abc", true);
  ASSERT_TRUE(withKelid) << withKelid.error().message;
  std::set<std::string> members(withKelid->members.begin(), withKelid->members.end());
  EXPECT_EQ(members, (std::set<std::string>{"abc-jdoe", "asmith"}));
  EXPECT_EQ(withKelid->notFound, Names{"bmeier"});

  // Without the fallback to personal accounts asmith counts as not found. No search is added,
  // since the three organisation names are already stored.
  auto without = GetMailboxUsernamesForGroup(cache, exists, "abc", "abc", false);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->members, Names{"abc-jdoe"});
  EXPECT_EQ(std::set<std::string>(without->notFound.begin(), without->notFound.end()),
            (std::set<std::string>{"asmith", "bmeier"}));
  EXPECT_EQ(calls("ListUsers"), 1);

  auto upper = GetMailboxUsernamesForGroup(cache, exists, "abc", "ABC", false);
  ASSERT_TRUE(upper);
  EXPECT_EQ(directory.searches, 5 + 3) << "the key is used as passed: ABC-… are new accounts";

  directory.failing = {"abc-bmeier"};
  // The old cache has already stored that abc-bmeier does not exist and would not ask again, so
  // only new caches meet the failure.
  GroupMembershipCache fresh(*groups);
  KelUserAccountExistsCache freshExists(*kelUsers);
  EXPECT_FALSE(GetMailboxUsernamesForGroup(fresh, freshExists, "abc", "abc", true));
  auto unknown = GetMailboxUsernamesForGroup(fresh, freshExists, "nogroup", "abc", true);
  ASSERT_TRUE(unknown) << "People lists nobody below a group it does not have";
  EXPECT_TRUE(unknown->members.empty() && unknown->notFound.empty());
}

TEST_F(Caches, PrefetchedAccountsAreAnsweredWithoutAsking) {
  directory.accounts = {"abc-jdoe", "jdoe", "asmith"};
  KelUserAccountExistsCache exists(*kelUsers);
  // The repeated name does no harm, and ASMITH finds the account asmith but is stored as it was
  // written, so that the same spelling finds it later.
  ASSERT_TRUE(exists.Prefetch({"abc-jdoe", "nobody", "abc-jdoe", "ASMITH"}));
  EXPECT_EQ(directory.searches, 1) << "one search for the names";
  EXPECT_EQ(exists.Check("abc-jdoe"), true);
  EXPECT_EQ(exists.Check("nobody"), false) << "a name without an account is stored too";
  EXPECT_EQ(exists.Check("ASMITH"), true) << "in the letters asked for";
  ASSERT_TRUE(exists.Prefetch({"nobody", "abc-jdoe"}));
  EXPECT_EQ(directory.searches, 1) << "known names are not asked again";

  directory.failing = {"busy"};
  EXPECT_FALSE(exists.Prefetch({"busy", "other"}));
  directory.failing.clear();
  directory.accounts.insert("busy");
  EXPECT_EQ(exists.Check("busy"), true) << "the failure was not stored";
  EXPECT_EQ(exists.Check("other"), false);
  // One search for the first prefetch, one for the failing one and one for each of the two checks:
  // a failed prefetch stores none of its names, not even other, which was not the cause.
  EXPECT_EQ(directory.searches, 1 + 1 + 2);
}

TEST_F(Caches, PrefetchedMailboxUsernamesAreTheOnesLookedUpOneByOne) {
  // jdoe has abc-jdoe; asmith only a personal account; bmeier none.
  directory.accounts = {"abc-jdoe", "jdoe", "asmith"};
  for (bool useKelid : {true, false}) {
    GroupMembershipCache plainMemberships(*groups);
    KelUserAccountExistsCache plainExists(*kelUsers);
    auto oneByOne =
        GetMailboxUsernamesForGroup(plainMemberships, plainExists, "abc", "abc", useKelid);
    ASSERT_TRUE(oneByOne);

    // The lookups one by one have counted searches too, so the counter restarts here and measures
    // the prefetch alone.
    directory.searches = 0;
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache exists(*kelUsers);
    ASSERT_TRUE(PrefetchMailboxUsernames(memberships, exists, {{"abc", "abc"}, {"abc-vs", "abc"}},
                                         useKelid));
    // The organisation's accounts, then (with useKelid) the user names of those missing.
    EXPECT_EQ(directory.searches, useKelid ? 2 : 1) << useKelid;
    auto prefetched = GetMailboxUsernamesForGroup(memberships, exists, "abc", "abc", useKelid);
    ASSERT_TRUE(prefetched);
    // The lists are compared as they are, without sorting, so the prefetch must keep the order of
    // the members as well.
    EXPECT_EQ(prefetched->members, oneByOne->members) << useKelid;
    EXPECT_EQ(prefetched->notFound, oneByOne->notFound) << useKelid;
    EXPECT_EQ(directory.searches, useKelid ? 2 : 1) << "all answered by the cache";
  }
}
}  // namespace
}  // namespace ferroxctl

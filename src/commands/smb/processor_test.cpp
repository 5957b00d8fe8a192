// Completing the desired shared mailboxes from the mail configuration, a
// private People service and a private institution's directory.
#include "commands/smb/processor.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/smb/processing_state.hpp"
#include "commands/utils/caches.hpp"
#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "testing/account_directory.hpp"
#include "testing/call_counts.hpp"
#include "testing/command_context.hpp"
#include "testing/people_testing.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl::smb {
namespace {

using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;
using Strings = std::vector<std::string>;

class SmbProcessor : public ::testing::Test {
 protected:
  void SetUp() override {
    groups = ferroxtest::startGroupManager(people);
    users = institution.kelUserManager();

    GlobalMailConfig general;
    general.OrgKey = "abc";
    general.SharedMailboxOwner = "smb-owner-abc";
    general.SharedMailboxQuota = 10;
    general.MemberGroups = {"club"};
    state.globalMailConfig = {general};
    // The board's service gives its shared mailboxes more room; the owner
    // stays the organisation's.
    MailServiceConfig board;
    board.OrgKey = "abc";
    board.SharedMailboxQuota = 15;
    board.MemberGroups = {"club-board"};
    state.mailServiceConfig = {board};
  }
  void TearDown() override { users->TearDown(); }

  entity::SharedMailbox& add(std::int64_t number, const std::string& ownerGroup,
                             Strings memberGroups) {
    auto m = std::make_shared<entity::SharedMailbox>();
    m->Identifier = number;
    m->OrgKey = "AbC";
    m->DisplayName = "Board";
    m->ResourceBase::Description = "Board";
    m->Email = "b";
    m->OwnerGroup = ownerGroup;
    m->MemberGroups = std::move(memberGroups);
    state.mailboxes[number] = m;
    return *m;
  }
  Result<std::vector<syncer::ProcessingWarning>> process() {
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache accounts(*users);
    return ProcessorImpl(*groups, memberships, accounts).Process(state);
  }

  // The seed has the organisation accounts abc-info and abc-events, and jdoe
  // only under his own name.
  ferroxtest::PrivateInstitution institution;
  ferroxsandbox::PeopleService people{
      {{peopleGroup("club"), peopleGroup("club-board", "club", {"users/1", "users/3"}),
        peopleGroup("club-team", "club", {"users/1", "users/2"}),
        peopleGroup("outside", "", {"users/2", "users/9"})},
       {peopleUser("users/1", "info"), peopleUser("users/2", "jdoe"),
        peopleUser("users/3", "events"), peopleUser("users/9", "ghost")}},
      [](std::string_view t) { return t == "token"; }};
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<KelUserManager> users;
  ProcessingStateImpl state;
};

TEST_F(SmbProcessor, SettingsFromTheOwnerGroupsConfigurationAndMembersOfEveryGroup) {
  auto& board = add(12, "club-board", {"club-board", "club-team"});
  // What the input says about these is overwritten.
  board.Visibility = entity::VisibilityStatus::HIDDEN;
  board.Quota = entity::QuotaSetting::QUOTA_200_MB;
  board.Members = {"stale"};
  board.SharedMailboxOwner = "someone";
  auto& team = add(13, "club-team", {"outside"});
  auto warnings = process();
  ASSERT_TRUE(warnings) << warnings.error().message;

  EXPECT_EQ(board.DisplayName, "Board (ABC)");
  EXPECT_EQ(board.ResourceBase::Description, "Board: b");
  EXPECT_EQ(board.Visibility, entity::VisibilityStatus::VISIBLE);
  EXPECT_EQ(board.Quota, entity::QuotaSetting::QUOTA_15_GB) << "the service's quota";
  EXPECT_EQ(board.SharedMailboxOwner, "smb-owner-abc");
  // Organisation accounts only, in group order; abc-info is reached through
  // both groups and is one member (sent once); jdoe's own account does not count.
  EXPECT_EQ(board.Members, (Strings{"abc-info", "abc-events"}));
  EXPECT_EQ(team.Quota, entity::QuotaSetting::QUOTA_10_GB) << "the general quota";
  EXPECT_EQ(team.SharedMailboxOwner, "smb-owner-abc");
  EXPECT_TRUE(team.Members.empty());

  // The warnings by resource: the member-less mailbox, then every name not
  // found, each once in the order first met.
  std::vector<std::pair<std::string, std::string>> said;
  for (const auto& w : *warnings) said.emplace_back(w.TargetSystemResourceId, w.Msg);
  EXPECT_EQ(said, (std::vector<std::pair<std::string, std::string>>{
                      {"13", "The shared mailbox 13 does not have any members."},
                      {"mailbox-processing-general",
                       "A total of 2 mailboxes were not found in the kel system and therefore "
                       "could not be added to the distribution lists: [jdoe ghost]"}}));
}

TEST_F(SmbProcessor, AnOwnerGroupNoGeneralConfigurationCoversStopsProcessing) {
  add(12, "outside", {"club-board"});
  auto r = process();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Shared mailbox 12, owner group outside: Failed to find global mail config\n");
}

// The caches make further mailboxes naming the same groups free: three such
// mailboxes cost People as many calls as one.
TEST_F(SmbProcessor, MailboxesSharingGroupsCostNoMoreCallsThanOne) {
  auto callsFor = [&](int count) {
    state.mailboxes.clear();
    for (int i = 0; i < count; ++i) add(20 + i, "club-board", {"club-board", "club-team"});
    auto before = people.calls();
    EXPECT_TRUE(process());
    ferroxtest::CallCounts made;
    ferroxtest::addCallsBetween(before, people.calls(), "", made);
    return made;
  };
  // The manager lists People's groups once for its life: a first run takes
  // that call, so the two compared make only the calls their entries cost.
  callsFor(1);
  const auto one = callsFor(1);
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(callsFor(3), one);
}

// The member accounts of all shared mailboxes are asked for together: one
// search however many mailboxes name the groups. When that search fails, the
// accounts are asked one by one as before, and the first failure ends the
// processing with the directory's error.
TEST_F(SmbProcessor, MemberAccountsOfAllMailboxesAreLookedUpTogether) {
  ferroxtest::AccountDirectory directory;
  directory.accounts = {"abc-info", "abc-events"};
  auto accountsByName = ferroxtest::readingKelUsers(directory);
  struct Case {
    int mailboxes;
    std::set<std::string> failing;
    int searches;
    std::string error;  // empty: processed
  } cases[] = {
      {1, {}, 1, ""},
      {3, {}, 1, ""},
      // The combined search, then abc-info and abc-events, then abc-jdoe fails.
      {3, {"abc-jdoe"}, 1 + 3, "LDAP Result Code 51 \"Busy\""},
  };
  for (const auto& c : cases) {
    state.mailboxes.clear();
    for (int i = 0; i < c.mailboxes; ++i) add(20 + i, "club-board", {"club-board", "club-team"});
    directory.failing = c.failing;
    directory.searches = 0;
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache accounts(*accountsByName);
    auto warnings = ProcessorImpl(*groups, memberships, accounts).Process(state);
    EXPECT_EQ(directory.searches, c.searches) << c.mailboxes << " mailboxes";
    if (!c.error.empty()) {
      ASSERT_FALSE(warnings);
      EXPECT_EQ(warnings.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(warnings) << warnings.error().message;
    for (const auto& [number, m] : state.mailboxes)
      EXPECT_EQ(m->Members, (Strings{"abc-info", "abc-events"})) << number;
  }
}

}  // namespace
}  // namespace ferroxctl::smb

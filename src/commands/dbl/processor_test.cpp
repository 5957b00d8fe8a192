// Completing the desired lists: names, descriptions, settings and members
// from a private People service and a private institution's directory.
#include "commands/dbl/processor.hpp"

#include <gtest/gtest.h>

#include <map>

#include "commands/dbl/processing_state.hpp"
#include "commands/utils/caches.hpp"
#include "fake/people_service.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "servis/rud/people/client.hpp"
#include "testing/account_directory.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl::dbl {
namespace {

using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;
using Strings = std::vector<std::string>;

// Takes the group by value, so the caller's group stays unchanged and a temporary can be passed
// in.
rud::people::Group withEmail(rud::people::Group g, const std::string& email) {
  g.set_email(email);
  return g;
}

class DblProcessor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(people.start(
        ferroxsandbox::contextForState(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"))));
    ferroxtest::signInWith("token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(people.address())),
                                            ferroxtest::slotContexts());
    users = institution.kelUserManager();
    lists = institution.distributionListManager();
  }
  void TearDown() override {
    users->TearDown();
    lists->TearDown();
  }
  std::shared_ptr<entity::DistributionList> list(int id, const std::string& type,
                                                 Strings memberGroups, Strings memberEmails) {
    auto l = std::make_shared<entity::DistributionList>();
    l->Identifier = id;
    l->KelName = "morna-dbl-" + std::to_string(id);
    l->ListType = type;
    l->DisplayName = "Board";
    l->OrgKey = "Abc";
    l->Email = "list" + std::to_string(id) + "@morna.example";
    l->OwnerGroup = "club";
    l->MemberGroups = std::move(memberGroups);
    l->MemberEmails = std::move(memberEmails);
    return l;
  }

  // Declared before the managers obtained from it, so it is destroyed after them.
  ferroxtest::PrivateInstitution institution;
  // ghost exists in People but has no account in the institution, which makes it the mailbox not
  // found. shared carries the address of an existing account, noshared an address without one.
  ferroxsandbox::PeopleService people{
      {{peopleGroup("club", "", {"users/1", "users/2", "users/9"}),
        peopleGroup("club-sub", "club", {"users/2"}),
        withEmail(peopleGroup("shared", "", {"users/2"}), "shared7@abc.morna.example"),
        withEmail(peopleGroup("noshared", "", {"users/1"}), "nobody@abc.morna.example")},
       {peopleUser("users/1", "jdoe"), peopleUser("users/2", "asmith"),
        peopleUser("users/9", "ghost")}},
      [](std::string_view t) { return t == "token"; }};
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<KelUserManager> users;
  std::unique_ptr<DistributionListManager> lists;
};

// Runs three lists through one Process call, one for each way of finding members, and then checks
// the completed fields, the members and the warnings.
TEST_F(DblProcessor, NamesSettingsAndMembersOfEveryKind) {
  ProcessingStateImpl state;
  // club yields jdoe, asmith and the missing ghost, and club-sub yields asmith again. Of the
  // addresses, the first belongs to jdoe's account, the second to an existing list and the third
  // to neither.
  state.add(list(7, "groupMembers", {"club", "club-sub"},
                 {"jane.doe@morna.example", "events@morna.example", "x@outside.example"}));
  // The address of shared leads to one account, which stands for the whole group. That of noshared
  // leads to none, so its member jdoe is added instead.
  state.add(list(8, "useSmbs", {"shared", "noshared"}, {}));
  state.add(list(9, "contactEmails", {}, {}));
  // The processor keeps references to both caches, so they are declared before it and outlive it.
  GroupMembershipCache memberships(*groups);
  KelUserAccountExistsCache accounts(*users);
  ProcessorImpl processor(*groups, *users, *lists, memberships, accounts);
  auto warnings = processor.Process(state);
  ASSERT_TRUE(warnings) << warnings.error().message;

  const auto& seven = *state.lists[0];
  EXPECT_EQ(seven.DisplayName, "Board (ABC)");
  EXPECT_EQ(seven.ResourceBase::Description, "Distribution list of ABC for list7@morna.example");
  // The generated description is embedded here, so it has to be filled in before this text is
  // built.
  EXPECT_EQ(seven.KelDescription,
            "morna-mailinglist:club for list7@morna.example with description: Distribution list "
            "of ABC for list7@morna.example");
  EXPECT_EQ(seven.SecurityGroup, entity::SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE);
  EXPECT_EQ(seven.Visibility, entity::VisibilityStatus::VISIBLE);
  EXPECT_EQ(seven.EligibleToSend, entity::ADEligibility::ANYONE_CAN_SEND);
  // Accounts by user name (no "abc-…" account exists), asmith once though in two
  // groups, jdoe once though also named by address, a list by its address, an
  // outside address as it is.
  EXPECT_EQ(seven.Members, (Strings{"jdoe", "asmith", "morna-dbl-42", "x@outside.example"}));
  // The shared mailbox's account for a group with its address; the members otherwise.
  EXPECT_EQ(state.lists[1]->Members, (Strings{"smb-7-abc", "jdoe"}));
  EXPECT_TRUE(state.lists[2]->Members.empty());
  for (const auto& l : state.lists)
    EXPECT_EQ(l->Members.capacity(), l->Members.size()) << l->KelName << ": no spare room";

  // The warning about an empty list arises while the lists are processed; the summary of missing
  // mailboxes is added after the last one, so it comes second.
  ASSERT_EQ(warnings->size(), 2u);
  EXPECT_EQ((*warnings)[0].Msg, "The mailing list morna-dbl-9 has no members.");
  EXPECT_EQ((*warnings)[0].TargetSystemResourceId, "morna-dbl-9");
  EXPECT_EQ((*warnings)[1].Msg,
            "A total of 1 mailboxes were not found in the kel system and therefore could not be "
            "added to the distribution lists: [ghost]");
  EXPECT_EQ((*warnings)[1].TargetSystemResourceId, "mailbox-processing-general");
}

// The caches make every further list naming the same groups and addresses
// free: three such lists cost People and IAM as many calls as one.
TEST_F(DblProcessor, ListsSharingGroupsCostNoMoreCallsThanOne) {
  auto callsFor = [&](int count) {
    ProcessingStateImpl state;
    for (int i = 0; i < count; ++i)
      state.add(list(10 + i, "groupMembers", {"club", "club-sub"}, {"jane.doe@morna.example"}));
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache accounts(*users);
    ProcessorImpl processor(*groups, *users, *lists, memberships, accounts);
    auto peopleBefore = people.calls();
    auto iamBefore = institution.iam().calls();
    EXPECT_TRUE(processor.Process(state));
    std::map<std::string, int> made;
    for (const auto& [method, n] : people.calls())
      made["people " + method] = n - peopleBefore[method];
    for (const auto& [method, n] : institution.iam().calls())
      made["iam " + method] = n - iamBefore[method];
    std::erase_if(made, [](const auto& m) { return m.second == 0; });
    return made;
  };
  // The manager lists People's groups once for its life: a first run takes
  // that call, so the two compared make only the calls their entries cost.
  callsFor(1);
  const auto one = callsFor(1);
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(callsFor(3), one);
}

// Addresses named by several lists, an account's and an outside one, cost
// the directory the searches of one list.
TEST_F(DblProcessor, AddressesSharedByListsAreLookedUpOnce) {
  ferroxtest::AccountDirectory directory;
  directory.accounts = {"jdoe"};
  directory.addresses = {{"jane.doe@morna.example", "JDoe"}};
  auto accountsByAddress = ferroxtest::readingKelUsers(directory);
  DistributionListManager listsByAddress(nullptr,
                                         std::make_unique<ferroxtest::BorrowedDirectory>(directory),
                                         nullptr, ferroxtest::unreadWait());
  auto searchesFor = [&](int count) {
    ProcessingStateImpl state;
    for (int i = 0; i < count; ++i)
      state.add(list(20 + i, "groupMembers", {}, {"jane.doe@morna.example", "x@outside.example"}));
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache accounts(*accountsByAddress);
    ProcessorImpl processor(*groups, *accountsByAddress, listsByAddress, memberships, accounts);
    int before = directory.searches;
    EXPECT_TRUE(processor.Process(state));
    for (const auto& l : state.lists)
      EXPECT_EQ(l->Members, (Strings{"jdoe", "x@outside.example"})) << l->KelName;
    return directory.searches - before;
  };
  EXPECT_EQ(searchesFor(1), 3) << "an account by each address, then a list by the outside one";
  EXPECT_EQ(searchesFor(3), 3);
}

// The member accounts of the groups the lists name are asked for together:
// the organisation's accounts in one search, then the user names of those
// without one, however many lists and members.
TEST_F(DblProcessor, MemberAccountsOfTheNamedGroupsAreLookedUpTogether) {
  ferroxtest::AccountDirectory directory;
  directory.accounts = {"abc-jdoe", "asmith"};
  auto accountsByName = ferroxtest::readingKelUsers(directory);
  for (int count : {1, 3}) {
    ProcessingStateImpl state;
    for (int i = 0; i < count; ++i)
      state.add(list(30 + i, "groupMembers", {"club", "club-sub"}, {}));
    GroupMembershipCache memberships(*groups);
    KelUserAccountExistsCache accounts(*accountsByName);
    ProcessorImpl processor(*groups, *accountsByName, *lists, memberships, accounts);
    int before = directory.searches;
    auto warnings = processor.Process(state);
    ASSERT_TRUE(warnings) << warnings.error().message;
    EXPECT_EQ(directory.searches - before, 2) << count << " lists";
    for (const auto& l : state.lists)
      EXPECT_EQ(l->Members, (Strings{"abc-jdoe", "asmith"})) << l->KelName;
    ASSERT_EQ(warnings->size(), 1u);
    EXPECT_EQ((*warnings)[0].Msg,
              "A total of 1 mailboxes were not found in the kel system and therefore could not be "
              "added to the distribution lists: [ghost]");
  }
}
}  // namespace
}  // namespace ferroxctl::dbl

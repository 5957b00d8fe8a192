/*
 * Runs the manager against a private institution that plays the directory, the IAM service and the
 * provisioning service. Most checks change a list through the manager, then read it back with a
 * directory search or count the calls that reached provisioning. Scripted answers bring about the
 * failures, and a string console catches the notices. The rules for building an edit are tested
 * apart from this, on plain records and without any service.
 */
#include "manager/distribution_list_manager.hpp"

#include <gtest/gtest.h>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl {
namespace {

using entity::AdDistributionList;
using entity::ADEligibility;
using entity::SecurityGroupSetting;
using entity::VisibilityStatus;
using Strings = std::vector<std::string>;

// The institution is declared before the manager, so it is destroyed after it and outlives the
// manager's clients. Each test gets its own fixture, so lists changed in one test do not carry
// over to the next.
class DistributionListManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = NewDistributionListManager(institution.directory().adUsername,
                                        institution.directory().adPassword,
                                        institution.iam().username(), institution.iam().password(),
                                        {.console = console, .clock = clock});
    // The streamed text is evaluated only when the assertion fails, which is the only time error()
    // may be read. The assertion also leaves SetUp before an absent manager would be moved.
    ASSERT_TRUE(m) << m.error().message;
    manager = std::move(*m);
  }
  void TearDown() override { manager->TearDown(); }

  // The list as the next directory read shows it.
  std::optional<AdDistributionList> listed(const std::string& name) {
    // Asks the directory and not IAM, so a change is confirmed by another route than the manager's
    // own Get. The name goes into the filter unescaped, which suits the plain names used here.
    auto all = manager->searchMailingLists("(cn=" + name + ")");
    EXPECT_TRUE(all) << all.error().message;
    // EXPECT_TRUE reports a failed search but goes on, so this test also keeps front() from being
    // reached without a result.
    if (!all || all->empty()) return std::nullopt;
    return all->front();
  }
  // Counts add up over the whole test, so a later check needs either the running total or a count
  // taken beforehand. A method not called yet counts as 0.
  int provisioningCalls(const std::string& method) {
    return institution.ferroxapi().callCounts()[method];
  }

  ferroxtest::PrivateInstitution institution;
  std::unique_ptr<DistributionListManager> manager;
  StringConsole console;
  FakeClock clock;
};

TEST_F(DistributionListManagerTest, GetConvertsTheListTheIamServiceHolds) {
  auto board = manager->Get("morna-dbl-1");
  // Two things can be wrong: the read failed, or it succeeded and found nothing. The message tells
  // them apart, because error() must not be read from a successful result.
  ASSERT_TRUE(board && *board) << (board ? "no list" : board.error().message);
  EXPECT_EQ((*board)->KelName, "morna-dbl-1");
  EXPECT_EQ((*board)->Cn, "morna-dbl-1");
  EXPECT_EQ((*board)->Email, "board@morna.example");
  EXPECT_EQ((*board)->EmailAliases, Strings{"vorstand@morna.example"});
  EXPECT_EQ((*board)->DisplayName, "MORNA Board");
  EXPECT_EQ((*board)->KelDescription, "Board of MORNA");
  EXPECT_EQ((*board)->GidNumber, "50001");
  // Members come back as names, not as directory identifiers, and in the order expected here; a
  // partner's name has the form of an address.
  EXPECT_EQ((*board)->Members, (Strings{"jdoe", "asmith", "alice@partner.example"}));
  EXPECT_EQ((*board)->Visibility, VisibilityStatus::VISIBLE);
  EXPECT_EQ((*board)->SecurityGroup, SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE);
  // The conversion does not set this field, so the check pins the default of the entity.
  EXPECT_EQ((*board)->EligibleToSend, ADEligibility::NO_CHANGE_TO_ELIGIBILITY);

  // The other side of the group type: this list is a security group and hidden, where the board is
  // neither.
  auto smb = manager->Get("morna-smb-7");
  ASSERT_TRUE(smb && *smb);
  EXPECT_EQ((*smb)->SecurityGroup, SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE);
  EXPECT_EQ((*smb)->Visibility, VisibilityStatus::HIDDEN);

  // A missing list is a successful read of nothing, so the outer result may be dereferenced and
  // the inner optional is empty.
  EXPECT_FALSE(*manager->Get("morna-dbl-999"));
  // A status other than 404 is an error, and its message carries the label given to iamRead, the
  // status and the body.
  institution.iam().script("Read1", {.status = 503, .body = "maintenance"});
  auto refused = manager->Get("morna-dbl-1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Iam method Get Mailing List return error with status code 503 and message "
            "maintenance\n");
}

TEST_F(DistributionListManagerTest, CreateQueuesTheListAndRefusesAnExistingName) {
  entity::DistributionList list;
  list.KelName = "morna-dbl-77";
  list.Email = "chess@morna.example";
  list.EmailAliases = {"schach@morna.example"};
  list.DisplayName = "MORNA Chess";
  list.KelDescription = "Chess players";
  // Hidden but no security group: a pair the IAM conversion never yields, since it derives both
  // from one value. Here the two travel as separate settings.
  list.Visibility = VisibilityStatus::HIDDEN;
  list.SecurityGroup = SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  ASSERT_TRUE(manager->Create(list, true));
  auto created = listed("morna-dbl-77");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->Email, "chess@morna.example");
  EXPECT_EQ(created->EmailAliases, Strings{"schach@morna.example"});
  EXPECT_EQ(created->DisplayName, "MORNA Chess");
  EXPECT_EQ(created->Visibility, VisibilityStatus::HIDDEN);
  // The request held no Identifier; the directory read gives 77 for the name morna-dbl-77.
  EXPECT_EQ(created->Identifier, 77);

  // Only the name changes, so the refusal comes from the lookup by name. The count below stays at
  // 1 because the second request never reaches provisioning.
  list.KelName = "morna-dbl-1";
  auto again = manager->Create(list, true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "List with name morna-dbl-1 already exists.\n");
  EXPECT_EQ(provisioningCalls("CreateDistributionList"), 1);
}

TEST_F(DistributionListManagerTest, UpdateSendsAnEditOnlyWhenOneIsNeeded) {
  auto current = *manager->Get("morna-dbl-42");
  ASSERT_TRUE(current);
  // Starting from the list as read makes all compared fields equal, so each edit below is caused
  // by the fields changed here.
  entity::DistributionList desired = *current;
  desired.EligibleToSend = ADEligibility::ANYONE_CAN_SEND;  // never an edit by itself
  ASSERT_TRUE(manager->Update("morna-dbl-42", desired, true));
  EXPECT_EQ(provisioningCalls("EditDistributionList"), 0);

  desired.DisplayName = "MORNA Events Team";
  // The wanted aliases replace the old ones as a whole: what is missing from this list is removed,
  // which is why only one alias is left afterwards.
  desired.EmailAliases = {"party@morna.example"};
  ASSERT_TRUE(manager->Update("morna-dbl-42", desired, true));
  auto after = listed("morna-dbl-42");
  EXPECT_EQ(after->DisplayName, "MORNA Events Team");
  EXPECT_EQ(after->EmailAliases, Strings{"party@morna.example"});

  auto missing = manager->Update("morna-dbl-999", desired, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "List with name morna-dbl-42 does not exist, so it can not be updated.\n");

  // The provisioning service finds a list by its address: a list the IAM
  // web service answers without one is not edited as a list of address "".
  auto unaddressed = manager->Get("morna-smb-x");
  ASSERT_TRUE(unaddressed && *unaddressed);
  entity::DistributionList renamed = **unaddressed;
  // A real difference, so that an edit would be due if the missing address did not stop the update
  // first.
  renamed.DisplayName = "Renamed";
  // The successful update above has already been counted, so the refusal is measured against this
  // value and not against 0.
  const int edits = provisioningCalls("EditDistributionList");
  auto refused = manager->Update("morna-smb-x", renamed, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "List with name morna-smb-x has no address, so it can not be updated.\n");
  EXPECT_EQ(provisioningCalls("EditDistributionList"), edits);
}

TEST_F(DistributionListManagerTest, AnAddressInOtherLettersIsTheSameAddress) {
  auto current = *manager->Get("morna-dbl-1");
  ASSERT_TRUE(current);
  entity::DistributionList desired = *current;
  desired.Email = "Board@MORNA.example";
  desired.EmailAliases = {"Vorstand@Morna.example"};
  ASSERT_TRUE(manager->Update("morna-dbl-1", desired, true));
  EXPECT_EQ(provisioningCalls("EditDistributionList"), 0) << "nothing to change";

  // With another change the edit carries no address: the alias is kept.
  desired.DisplayName = "MORNA Board Team";
  ASSERT_TRUE(manager->Update("morna-dbl-1", desired, true));
  ASSERT_EQ(provisioningCalls("EditDistributionList"), 1);
  fx::EditDistributionListMessage sent;
  // The queue keeps the request as it was sent, packed in a generic message. UnpackTo returns
  // false if the last entry is of another type, and the count checked before ensures that there is
  // an entry.
  ASSERT_TRUE(institution.ferroxapi().queue().back().sent.UnpackTo(&sent));
  EXPECT_FALSE(sent.has_new_primary_email());
  EXPECT_EQ(sent.aliases_to_add_size(), 0);
  EXPECT_EQ(sent.aliases_to_remove_size(), 0);
  auto after = listed("morna-dbl-1");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->DisplayName, "MORNA Board Team");
  // The old spelling remains, as the edit left both addresses out.
  EXPECT_EQ(after->Email, "board@morna.example");
  EXPECT_EQ(after->EmailAliases, Strings{"vorstand@morna.example"});
}

// Each case copies one unchanged target and alters only what it is about, so the resulting edit or
// error has a single cause.
TEST(DistributionListEdit, ChecksAndFieldsInTheirOrder) {
  AdDistributionList current;
  current.KelName = "morna-dbl-5";
  current.Email = "a@morna.example";
  current.EmailAliases = {"x@morna.example", "y@morna.example"};
  current.DisplayName = "A";
  current.KelDescription = "d";
  current.Visibility = VisibilityStatus::VISIBLE;
  current.SecurityGroup = SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  entity::DistributionList same = current;
  // Takes an optional, so the same helper serves an existing list and, with std::nullopt, a new
  // one.
  auto edit = [&](const std::optional<AdDistributionList>& c, const entity::DistributionList& t) {
    return DistributionListManager::CreateEditDistributionListMessage(c, t);
  };

  auto nothing = edit(current, same);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  auto unspecified = same;
  // The setting is compared by plain inequality: even "unspecified" differs from the current value
  // and is refused as a change.
  unspecified.SecurityGroup = SecurityGroupSetting::SECURITY_GROUP_SETTING_UNSPECIFIED;
  EXPECT_EQ(edit(current, unspecified).error().message,
            "Can not change the security group status\n.");
  unspecified.KelName = "morna-dbl-6";  // the security group is checked first
  EXPECT_EQ(edit(current, unspecified).error().message,
            "Can not change the security group status\n.");
  auto renamed = same;
  renamed.KelName = "morna-dbl-6";
  EXPECT_EQ(edit(current, renamed).error().message, "Mailing list name can not be changed\n");

  // Here, too, plain inequality decides: "no change" differs from VISIBLE, so an edit is made, and
  // it carries the value 0.
  auto noVisibility = same;
  noVisibility.Visibility = VisibilityStatus::NO_CHANGE_TO_VISIBILITY;
  auto v = edit(current, noVisibility);
  ASSERT_TRUE(v && *v);
  EXPECT_EQ((*v)->visibility(), 0);
  EXPECT_FALSE((*v)->has_new_primary_email());

  auto moved = same;
  moved.Email = "b@morna.example";
  moved.EmailAliases = {"x@morna.example", "z@morna.example"};
  auto m = edit(current, moved);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->primary_email().prefix(), "a");
  EXPECT_EQ((*m)->new_primary_email().prefix(), "b");
  ASSERT_EQ((*m)->aliases_to_add_size(), 1);
  EXPECT_EQ((*m)->aliases_to_add(0).prefix(), "z");
  ASSERT_EQ((*m)->aliases_to_remove_size(), 1);
  EXPECT_EQ((*m)->aliases_to_remove(0).prefix(), "y");
  // The edit never sets a name: a different one is refused, and an equal one needs no sending.
  EXPECT_EQ((*m)->name(), "");

  auto dropOnly = same;
  dropOnly.EmailAliases = {"x@morna.example"};
  auto d = edit(current, dropOnly);
  ASSERT_TRUE(d && *d) << "a removal alone is an edit";
  EXPECT_EQ((*d)->aliases_to_remove_size(), 1);

  // Without a current list the target's own address becomes the primary one, and the settings and
  // texts are sent in full. The two aliases of the target are not part of this edit.
  auto fresh = edit(std::nullopt, same);
  ASSERT_TRUE(fresh && *fresh);
  EXPECT_EQ((*fresh)->primary_email().prefix(), "a");
  EXPECT_EQ((*fresh)->security_group_setting(), 2);
  EXPECT_EQ((*fresh)->display_name(), "A");
  EXPECT_EQ((*fresh)->aliases_to_add_size(), 0);
}

TEST_F(DistributionListManagerTest, MemberChangesMustBeAcknowledgedNameByName) {
  ASSERT_TRUE(manager->AddMembers("morna-dbl-42", {"jdoe", "alice@partner.example"}));
  // The two members it already had stay in front, and the new ones follow in the order given.
  EXPECT_EQ(listed("morna-dbl-42")->Members,
            (Strings{"bmeier", "carol@friends.example", "jdoe", "alice@partner.example"}));
  ASSERT_TRUE(manager->RemoveMembers("morna-dbl-42", {"bmeier"}));
  // Four members less one.
  EXPECT_EQ(listed("morna-dbl-42")->Members.size(), 3u);

  int before = institution.iam().calls()["ModifyPutMembers1"];
  ASSERT_TRUE(manager->AddMembers("morna-dbl-42", {}));
  EXPECT_EQ(institution.iam().calls()["ModifyPutMembers1"], before + 1) << "sent also for none";

  // cwong is added, the unknown account is not: the change as a whole failed.
  auto partly = manager->AddMembers("morna-dbl-42", {"cwong", "ghost"});
  ASSERT_FALSE(partly);
  EXPECT_EQ(partly.error().message,
            "ghost could not perform action add on ghost to mailing list morna-dbl-42");
  // Read again after the error: the accepted name is in the list although the call as a whole
  // failed.
  auto members = listed("morna-dbl-42")->Members;
  EXPECT_NE(std::find(members.begin(), members.end(), "cwong"), members.end());

  institution.iam().script("ModifyPutMembers1", {.status = 500, .body = "down"});
  EXPECT_EQ(manager->RemoveMembers("morna-dbl-42", {"cwong"}).error().message,
            "Http error occurred with status code 500\n");
}

TEST_F(DistributionListManagerTest, DeleteEmptiesTheListFirstAndNamesWhatItRemovedWhenItFails) {
  // Deleting a list that does not exist succeeds without a provisioning call.
  ASSERT_TRUE(manager->Delete("morna-dbl-999", true));
  EXPECT_EQ(provisioningCalls("DeleteDistributionList"), 0);

  ASSERT_TRUE(manager->Delete("morna-dbl-123", true));
  EXPECT_FALSE(listed("morna-dbl-123"));
  EXPECT_EQ(console.output(), "") << "success is silent";

  // A group without an address is refused before any member is removed.
  const int deletes = provisioningCalls("DeleteDistributionList");
  // The group needs a member first, or the check below could not show that the refusal left the
  // members alone.
  ASSERT_TRUE(manager->AddMembers("morna-smb-x", {"cwong"}));
  auto unaddressed = manager->Delete("morna-smb-x", true);
  ASSERT_FALSE(unaddressed);
  EXPECT_EQ(unaddressed.error().message,
            "List with name morna-smb-x has no address, so it can not be deleted.\n");
  EXPECT_EQ((*manager->Get("morna-smb-x"))->Members, std::vector<std::string>{"cwong"});
  EXPECT_EQ(provisioningCalls("DeleteDistributionList"), deletes);

  // The request is accepted into the queue and fails afterwards, while it is awaited. By then the
  // members have been removed, which is the state the notice is for.
  institution.ferroxapi().setScript({morna::ferroxapi::ENQUEUED, morna::ferroxapi::ERROR});
  auto failed = manager->Delete("morna-dbl-1", true);
  ASSERT_FALSE(failed);
  auto left = listed("morna-dbl-1");
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->Members.empty());
  // The names come from the read made before the removal, joined by spaces. The text is searched
  // for, not compared whole, so other console output would not break the check.
  EXPECT_NE(console.output().find("The distribution list morna-dbl-1 was emptied before its "
                                  "deletion failed; its members were: jdoe asmith "
                                  "alice@partner.example\n"),
            std::string::npos)
      << console.output();
}

}  // namespace
}  // namespace ferroxctl

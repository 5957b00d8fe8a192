// The change operations against a private institution.
#include "commands/smb/crud.hpp"

#include <gtest/gtest.h>

#include "manager/distribution_list_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/console.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl::smb {
namespace {

// GoogleTest builds a new fixture object for each test, so a test that deletes the seeded mailbox
// 7 does not take it away from the others.
class SmbCrud : public ::testing::Test {
 protected:
  void SetUp() override {
    users = institution.kelUserManager();
    lists = institution.distributionListManager();
  }
  // Runs before the fixture's members are destroyed, so the managers shut down while the
  // institution still exists.
  void TearDown() override {
    users->TearDown();
    lists->TearDown();
  }
  // Asks the directory directly instead of the managers under test. The name goes into the search
  // filter unescaped, so it must hold no filter characters such as parentheses or an asterisk.
  bool exists(const std::string& cn) { return !institution.find("(cn=" + cn + ")").empty(); }

  // Declared first and therefore destroyed last, after the managers obtained from it.
  ferroxtest::PrivateInstitution institution;
  std::unique_ptr<KelUserManager> users;
  std::unique_ptr<DistributionListManager> lists;
  StringConsole console;
};

// Exercises the two builders alone, without creating anything in the directory.
TEST_F(SmbCrud, NamesAndDescriptionsOfBothObjects) {
  entity::SharedMailbox s;
  s.Identifier = 12;
  s.OrgKey = "AbC";
  s.DisplayName = "Board (ABC)";
  s.Email = "b";
  s.ResourceBase::Description = "Board: b";
  s.SharedMailboxOwner = "smb-owner-abc";
  auto m = mailboxAccountOf(s);
  ASSERT_TRUE(m) << m.error().message;
  // The key "AbC" appears in lower case in the account name, while the group name below carries no
  // key.
  EXPECT_EQ(m->Username, "smb-12-abc");
  EXPECT_EQ(m->PrimaryKelid, "smb-owner-abc");
  EXPECT_EQ(m->KelUserBase::Description, "Board: b");
  // Two empty passwords would also be equal, so this check gives the next one its meaning.
  EXPECT_FALSE(m->AdPassword.empty());
  EXPECT_EQ(m->AdPassword, m->LdapPassword);
  auto g = securityGroupOf(s);
  EXPECT_EQ(g.KelName, "morna-smb-12");
  EXPECT_EQ(g.KelDescription, "Security group for: Board: b");
  EXPECT_EQ(g.Visibility, entity::VisibilityStatus::HIDDEN);
  EXPECT_EQ(g.SecurityGroup, entity::SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE);
}

TEST_F(SmbCrud, AFailedSecurityGroupDeletionLeavesThePersona) {
  // The provisioning service refuses the deletion of the seeded group.
  ASSERT_TRUE(exists("smb-7-abc"));
  // The states are listed in order: the request is queued first and the error follows, so
  // accepting the request is not enough for Delete to go on to the persona.
  institution.ferroxapi().setScript({morna::ferroxapi::ENQUEUED, morna::ferroxapi::ERROR});
  entity::SharedMailbox s;
  s.Identifier = 7;
  s.OrgKey = "abc";
  Crud crud(*users, *lists, true, console);
  auto r = crud.Delete("7", s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(exists("morna-smb-7"));
  EXPECT_TRUE(exists("smb-7-abc")) << "the persona stays when the group could not be deleted";
}

TEST_F(SmbCrud, DeletingTheSeededSharedMailboxRemovesGroupThenPersona) {
  // The seeded mailbox 7 as the institution holds it: a group with members
  // and an address, and its persona.
  ASSERT_TRUE(exists("morna-smb-7"));
  // Number and organisation key are enough for Delete, which derives "morna-smb-7" and "smb-7-abc"
  // from them.
  entity::SharedMailbox s;
  s.Identifier = 7;
  s.OrgKey = "abc";
  Crud crud(*users, *lists, true, console);
  auto r = crud.Delete("7", s);
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(r) << r.error().message << console.output();
  EXPECT_FALSE(exists("morna-smb-7"));
  EXPECT_FALSE(exists("smb-7-abc"));
}

// Takes one record through creation, an update that finds both objects present, and deletion.
TEST_F(SmbCrud, CreateMakesBothObjectsAndDeleteRemovesBoth) {
  entity::SharedMailbox s;
  s.Identifier = 3;
  s.OrgKey = "abc";
  s.DisplayName = "IT (ABC)";
  s.Email = "it3@abc.morna.example";
  s.ResourceBase::Description = "IT: it3@abc.morna.example";
  s.OwnerGroup = "morna-it";
  s.SharedMailboxOwner = "smb-owner-abc";
  s.Quota = entity::QuotaSetting::QUOTA_10_GB;
  Crud crud(*users, *lists, true, console);
  auto created = crud.Create(s);
  ASSERT_TRUE(created) << created.error().message << console.output();
  EXPECT_TRUE(exists("smb-3-abc"));
  EXPECT_TRUE(exists("morna-smb-3"));
  auto again = crud.Update("3", s);
  ASSERT_TRUE(again) << again.error().message;
  // The console still holds the output of Create, hence a search rather than a comparison. Create
  // found no persona, so this line can only come from Update.
  EXPECT_NE(console.output().find("Persona already: smb-3-abc exists, continue\n"),
            std::string::npos)
      << console.output();
  EXPECT_NE(console.output().find("Security group already morna-smb-3 exists, continue\n"),
            std::string::npos);
  auto deleted = crud.Delete("3", s);
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_FALSE(exists("morna-smb-3"));
  EXPECT_FALSE(exists("smb-3-abc"));
}

}  // namespace
}  // namespace ferroxctl::smb

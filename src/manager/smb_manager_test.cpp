/*
 * Runs the shared mailbox listing against a seeded institution and checks the joined records,
 * their order and the console text. The real account and group managers supply the data, so the
 * join is tested together with both listings.
 */
#include "manager/smb_manager.hpp"

#include <gtest/gtest.h>

#include "manager/distribution_list_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/console.hpp"
#include "testing/private_institution.hpp"

namespace ferroxctl {
namespace {

using Strings = std::vector<std::string>;

// Over the seed alone: smb-7-abc and smb-12-xyz have their security groups,
// smb-9-abc has none, smb-owner-abc is an owner account, no shared mailbox.
TEST(SmbManager, SharedMailboxesAreTheirAccountsWithTheirSecurityGroupsMembers) {
  // Declared first and so destroyed last, after the managers obtained from it.
  ferroxtest::PrivateInstitution institution;
  auto users = institution.kelUserManager();
  auto lists = institution.distributionListManager();
  auto smbs = NewSmbManager(*lists, *users);
  StringConsole console;
  auto all = smbs->List({"abc", "xyz"}, console);
  ASSERT_TRUE(all) << all.error().message;
  ASSERT_EQ(all->size(), 2u);
  // Results follow the order of the accounts, so the positions are part of what is checked.
  const auto& seven = (*all)[0];
  EXPECT_EQ(seven.Identifier, 7);
  EXPECT_EQ(seven.OrgKey, "abc");
  EXPECT_EQ(seven.Email, "shared7@abc.morna.example");
  EXPECT_EQ(seven.EmailAliases, Strings{"seven@abc.morna.example"});
  EXPECT_EQ(seven.Quota, entity::QuotaSetting::QUOTA_10_GB);
  EXPECT_EQ(seven.Members, (Strings{"jdoe", "bmeier"}));
  EXPECT_EQ((*all)[1].Identifier, 12);
  EXPECT_EQ((*all)[1].Members, Strings{"cwong"});
  EXPECT_EQ((*all)[1].Visibility, entity::VisibilityStatus::HIDDEN);
  // Comparing the entire output also shows that smb-owner-abc is passed over without a message.
  EXPECT_EQ(console.output(),
            "Security group for shared mailbox smb-9-abc could not be found.\n"
            "  It is left out of this run: keep shared mailbox 9 in the folder to create "
            "morna-smb-9 again, or remove the persona smb-9-abc (left over from a deletion that "
            "did not finish).\n");
  users->TearDown();
  lists->TearDown();
}

}  // namespace
}  // namespace ferroxctl

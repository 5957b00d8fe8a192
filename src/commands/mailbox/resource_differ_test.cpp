#include "commands/mailbox/resource_differ.hpp"

#include <gtest/gtest.h>

#include "entity/records.hpp"
#include "support/text.hpp"

namespace ferroxctl::mailbox {
namespace {

using entity::QuotaSetting;
using Strings = std::vector<std::string>;

TEST(MailboxDiffer, AddressesAreOnlyAddedAndQuotasOnlyGrow) {
  ResourceDiffer differ({"^MailBase.Email$", "^MailBase.EmailAliases$", "MailBase.DisplayName",
                         "MailBase.Visibility", "^MailboxBase.Quota"});
  entity::Mailbox current, desired;
  current.Username = desired.Username = "abc-jdoe";
  current.Email = desired.Email = "jdoe@abc.example";
  current.EmailAliases = {"only-institution@abc.example"};
  desired.EmailAliases = {"new@abc.example"};
  current.Quota = QuotaSetting::QUOTA_10_GB;
  desired.Quota = QuotaSetting::QUOTA_5_GB;
  auto changes = differ.Diff(current, desired);
  ASSERT_TRUE(changes) << changes.error().message;
  bool adds = false;
  for (const auto& c : *changes) {
    const std::string path = join(c.Path, ".");
    EXPECT_FALSE(path.starts_with("MailboxBase.Quota")) << "a quota never shrinks";
    EXPECT_FALSE(path.starts_with("MailBase.EmailAliases.") && c.Type == "delete") << path;
    adds = adds || (path.starts_with("MailBase.EmailAliases") && c.To == "new@abc.example");
  }
  EXPECT_TRUE(adds);

  current.EmailAliases = desired.EmailAliases;
  current.Quota = QuotaSetting::QUOTA_5_GB;
  desired.Quota = QuotaSetting::QUOTA_10_GB;
  changes = differ.Diff(current, desired);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ(changes->front().Path, (Strings{"MailboxBase", "Quota"}));
  desired.Quota = QuotaSetting::QUOTA_5_GB;
  EXPECT_TRUE(differ.Diff(current, desired)->empty());
}

}  // namespace
}  // namespace ferroxctl::mailbox

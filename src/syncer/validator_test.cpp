/*
 * Runs the validator over small sets of mailboxes and pins the exact message for the first failing
 * id, for a later one, and for a failed id listing.
 */
#include "syncer/validator.hpp"

#include <gtest/gtest.h>

#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

TEST(BasicValidator, FailsAtTheFirstInvalidRecordInIdOrder) {
  auto valid = ferroxtest::smb(1, "Board");
  auto noName = ferroxtest::smb(2, "");
  auto badAlias = ferroxtest::smb(3, "Choir");
  badAlias->EmailAliases = {"not an address"};
  ferroxtest::TestState state({valid, noName, badAlias});
  auto result = BasicValidator().Validate(state);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "On id 2: Key: 'SharedMailbox.MailBase.DisplayName' Error:Field validation for "
            "'DisplayName' failed "
            "on the 'required' tag\n");

  // With record 2 gone the walk gets as far as 3, whose bad alias the first state never reported.
  ferroxtest::TestState rest({valid, badAlias});
  EXPECT_EQ(BasicValidator().Validate(rest).error().message,
            "On id 3: Key: 'SharedMailbox.MailBase.EmailAliases[0]' Error:Field validation for "
            "'EmailAliases[0]' "
            "failed on the 'email' tag\n");

  ferroxtest::TestState fine({valid});
  EXPECT_TRUE(BasicValidator().Validate(fine));
  // The held record is still valid, so this message can only come from the listing.
  fine.listError = Error("no ids");
  EXPECT_EQ(BasicValidator().Validate(fine).error().message, "no ids");
}

}  // namespace
}  // namespace ferroxctl::syncer

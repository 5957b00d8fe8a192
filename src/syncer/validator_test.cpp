/*
 * Checks which record BasicValidator stops at and how its message reads. Records built in memory
 * are named by id, key and value only, while records read from a YAML file add the file and line.
 * Each test then mends or leaves out the failing record to reach the next outcome.
 */
#include "syncer/validator.hpp"

#include <gtest/gtest.h>

#include "support/yaml_records.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

TEST(BasicValidator, FailsAtTheFirstInvalidRecordInIdOrder) {
  auto valid = ferroxtest::smb(1, "Board");
  auto noName = ferroxtest::smb(2, "");
  auto badAlias = ferroxtest::smb(3, "Choir");
  badAlias->EmailAliases = {"not an address"};
  // Records 2 and 3 both break a rule; the message names 2 alone, which shows that checking ends
  // there.
  ferroxtest::TestState state({valid, noName, badAlias});
  auto result = BasicValidator().Validate(state);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "On id 2: key displayName, value \"\": Key: 'SharedMailbox.MailBase.DisplayName' "
            "Error:Field validation for 'DisplayName' failed on the 'required' tag\n");

  // Without record 2 the check gets as far as 3. The number in brackets is the position in the
  // list, counted from 0.
  ferroxtest::TestState rest({valid, badAlias});
  EXPECT_EQ(BasicValidator().Validate(rest).error().message,
            "On id 3: key emailAliases[0], value \"not an address\": Key: "
            "'SharedMailbox.MailBase.EmailAliases[0]' Error:Field validation for "
            "'EmailAliases[0]' failed on the 'email' tag\n");

  ferroxtest::TestState fine({valid});
  EXPECT_TRUE(BasicValidator().Validate(fine));
  // The record is still valid, so this error comes from listing the ids and is handed on
  // unchanged.
  fine.listError = Error("no ids");
  EXPECT_EQ(BasicValidator().Validate(fine).error().message, "no ids");
}

// A record read from a file is named by the file and the line of the broken
// key, the key as the file writes it and the value.
TEST(BasicValidator, ARecordFromAFileIsNamedByFileLineKeyAndValue) {
  ferroxtest::TempDir dir;
  const std::string file = dir / "shared.yaml";
  ferroxtest::spit(file,
                   "- identifier: 1\n  displayName: Board\n  primaryEmail: board@morna.example\n"
                   "  orgKey: abc\n  ownerGroup: g\n  description: d\n"
                   "  SharedMailboxOwner: o\n"
                   "- identifier: 2\n  displayName: Choir\n  primaryEmail: choir@morna.example\n"
                   "  emailAliases:\n    - ok@morna.example\n    - \"not an address\"\n"
                   "  orgKey: abc\n  ownerGroup: g\n  description: d\n"
                   "  SharedMailboxOwner: o\n");
  auto read = readYamlRecordsFile<entity::SharedMailbox>(file);
  ASSERT_TRUE(read) << read.error().message;
  std::vector<std::shared_ptr<entity::ResourceData>> records;
  for (auto& m : *read) records.push_back(std::make_shared<entity::SharedMailbox>(std::move(m)));
  ferroxtest::TestState state(records);
  auto result = BasicValidator().Validate(state);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "On id 2: file " + file +
                ": line 13: key emailAliases[1], value \"not an address\": Key: "
                "'SharedMailbox.MailBase.EmailAliases[1]' Error:Field validation for "
                "'EmailAliases[1]' failed on the 'email' tag\n");

  auto choir = std::dynamic_pointer_cast<entity::SharedMailbox>(records[1]);
  choir->EmailAliases = {"ok@morna.example"};
  choir->SharedMailboxOwner = "Jürgen";
  EXPECT_EQ(BasicValidator().Validate(state).error().message,
            "On id 2: file " + file +
                ": line 17: key SharedMailboxOwner, value \"Jürgen\": Key: "
                "'SharedMailbox.SharedMailboxOwner' Error:Field validation for "
                "'SharedMailboxOwner' failed on the 'ascii' tag\n");
}

}  // namespace
}  // namespace ferroxctl::syncer

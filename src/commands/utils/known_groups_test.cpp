/*
 * Checks which missing group is reported first and how the message reads, with and without a file
 * to point at. The set of known groups is given directly, so no people service is needed.
 */
#include "commands/utils/known_groups.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

TEST(KnownGroups, NamesTheFirstMissingGroupOwnerBeforeMembers) {
  const KnownGroups known({"staff", "it", "teachers"});
  struct Case {
    std::string owner;
    std::vector<std::string> members;
    std::string error;  // empty: every group exists
  };
  // With an owner and a member both missing, only the owner is reported. Of two missing members
  // the earlier one is named, with its index counted from 0.
  const Case cases[] = {
      {"staff", {}, ""},
      {"staff", {"it", "teachers", "it"}, ""},
      {"ghost", {}, "key ownerGroup, value \"ghost\": Group with name ghost does not exist\n"},
      {"ghost",
       {"nope"},
       "key ownerGroup, value \"ghost\": Group with name ghost does not exist\n"},
      {"staff",
       {"it", "nope", "later"},
       "key memberGroups[1], value \"nope\": Group with name nope does not exist\n"},
      {"", {}, "key ownerGroup, value \"\": Group with name  does not exist\n"},
  };
  for (const auto& c : cases) {
    auto checked = known.checkExist(c.owner, c.members);
    EXPECT_EQ(checked ? "" : checked.error().message, c.error) << c.owner;
  }
  // A record read from a file is named by the file and the line of the key.
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "lists.yaml",
                   "- identifier: 1\n  ownerGroup: staff\n- identifier: 2\n  ownerGroup: staff\n"
                   "  memberGroups:\n    - it\n    - nope\n");
  auto checked = known.checkExist("staff", {"it", "nope"}, {dir / "lists.yaml", 1, 0});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message,
            "file " + (dir / "lists.yaml") +
                ": line 7: key memberGroups[1], value \"nope\": Group with name nope does not "
                "exist\n");
}

}  // namespace
}  // namespace ferroxctl

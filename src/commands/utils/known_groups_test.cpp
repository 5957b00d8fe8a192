#include "commands/utils/known_groups.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

TEST(KnownGroups, NamesTheFirstMissingGroupOwnerBeforeMembers) {
  const KnownGroups known({"staff", "it", "teachers"});
  struct Case {
    std::string owner;
    std::vector<std::string> members;
    std::string error;  // empty: every group exists
  };
  const Case cases[] = {
      {"staff", {}, ""},
      {"staff", {"it", "teachers", "it"}, ""},
      {"ghost", {}, "Group with name ghost does not exist\n"},
      {"ghost", {"nope"}, "Group with name ghost does not exist\n"},
      {"staff", {"it", "nope", "later"}, "Group with name nope does not exist\n"},
      {"", {}, "Group with name  does not exist\n"},
  };
  for (const auto& c : cases) {
    auto checked = known.checkExist(c.owner, c.members);
    EXPECT_EQ(checked ? "" : checked.error().message, c.error) << c.owner;
  }
}

}  // namespace
}  // namespace ferroxctl

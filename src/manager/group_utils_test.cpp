/*
 * Checks the group helpers against small lists built in memory, without any service. A shared
 * constant tree serves the chain and subgroup tests, and the cycle test builds its own list. The
 * conversion test needs no groups at all.
 */
#include "manager/group_utils.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

using Names = std::vector<std::string>;

rud::people::Group group(const std::string& name, const std::string& parent) {
  rud::people::Group g;
  g.set_name(name);
  g.set_parent_name(parent);
  return g;
}

// Three levels under "groups/a", with "groups/a-d" placed after the grandchild so that list order
// and direct parentage are both tested. The orphan names a parent that is not in the list.
const std::vector<rud::people::Group> tree = {
    group("groups/a", ""), group("groups/a-b", "groups/a"), group("groups/a-b-c", "groups/a-b"),
    group("groups/a-d", "groups/a"), group("groups/orphan", "groups/missing")};

TEST(GroupUtils, ParentChainRunsFromTheTopDownToTheGroup) {
  struct Case {
    std::string name;
    Names chain;
  } cases[] = {
      {"groups/a-b-c", {"groups/a", "groups/a-b", "groups/a-b-c"}},
      {"groups/a", {"groups/a"}},
      {"groups/orphan", {"groups/orphan"}},  // a missing parent cuts the chain
      {"groups/none", {}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetParentGroupNamesForGroup(tree, c.name), c.chain) << c.name;
}

TEST(GroupUtils, ParentChainStopsAtACycle) {
  std::vector<rud::people::Group> loop = {group("groups/x", "groups/y"),
                                          group("groups/y", "groups/x")};
  // The walk takes x, then its parent y, and stops when y leads back to x. Reversing gives y
  // before x, so the requested group still comes last.
  EXPECT_EQ(GetParentGroupNamesForGroup(loop, "groups/x"), (Names{"groups/y", "groups/x"}));
}

TEST(GroupUtils, SubgroupsAreTheDirectChildrenInListOrder) {
  auto children = GetSubgroupsOfGroup(tree, "groups/a");
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].name(), "groups/a-b");
  EXPECT_EQ(children[1].name(), "groups/a-d");
  EXPECT_EQ(GetSubgroupNamesOfGroup(tree, "groups/a"), (Names{"groups/a-b", "groups/a-d"}));
  // A leaf gives an empty list, not an error.
  EXPECT_EQ(GetSubgroupNamesOfGroup(tree, "groups/a-b-c"), Names{});
}

TEST(GroupUtils, NamesAndIdentifiersConvertExactly) {
  EXPECT_EQ(GetGroupNameFromIdentifier("abc-DEF"), "groups/abc-DEF");
  struct Case {
    std::string name, identifier;
  } cases[] = {
      {"groups/x-y", "x-y"},           {"groups/", ""},
      {"prefix/groups/x", "x"},                         // first occurrence, not anchored
      {"groups/groups/x", "groups/x"}, {"x-y", "x-y"},  // no "groups/": taken as a bare identifier
  };
  // Only the first "groups/" is cut: "groups/groups/x" keeps its second one, and "groups/" alone
  // leaves an empty identifier.
  for (const auto& c : cases) EXPECT_EQ(GetGroupIdentifierFromName(c.name), c.identifier) << c.name;
}

}  // namespace
}  // namespace ferroxctl

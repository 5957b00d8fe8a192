/*
 * Works on a flat list of groups in which the tree exists only through parent_name, the full name
 * of another group. The upward walk looks each parent up again by name, while the subgroup queries
 * make one pass and compare parent_name exactly. The last two functions convert between a full
 * name and the identifier behind "groups/".
 */
#include "manager/group_utils.hpp"

#include <algorithm>
#include <set>

namespace ferroxctl {
namespace {

constexpr std::string_view groupsPrefix = "groups/";

// Returns a pointer into `groups`, valid only while that vector is left unchanged. The first of
// duplicate names wins; null means no match.
const rud::people::Group* findGroup(const std::vector<rud::people::Group>& groups,
                                    const std::string& name) {
  auto it = std::find_if(groups.begin(), groups.end(),
                         [&](const rud::people::Group& g) { return g.name() == name; });
  return it == groups.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::string> GetParentGroupNamesForGroup(const std::vector<rud::people::Group>& groups,
                                                     const std::string& groupName) {
  std::vector<std::string> chain;
  std::set<std::string> seen;
  // From "groups/a-b-c" this collects that name, "groups/a-b" and "groups/a", until a lookup gives
  // null. The insert fails for a name already seen, so a cycle ends before a name is pushed twice.
  for (const auto* group = findGroup(groups, groupName); group && seen.insert(group->name()).second;
       group = findGroup(groups, group->parent_name()))
    chain.push_back(group->name());
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<rud::people::Group> GetSubgroupsOfGroup(const std::vector<rud::people::Group>& groups,
                                                    const std::string& groupName) {
  std::vector<rud::people::Group> children;
  std::copy_if(groups.begin(), groups.end(), std::back_inserter(children),
               [&](const rud::people::Group& g) { return g.parent_name() == groupName; });
  return children;
}

std::vector<std::string> GetSubgroupNamesOfGroup(const std::vector<rud::people::Group>& groups,
                                                 const std::string& groupName) {
  std::vector<std::string> names;
  for (const auto& g : groups)
    if (g.parent_name() == groupName) names.push_back(g.name());
  return names;
}

std::string GetGroupNameFromIdentifier(std::string_view identifier) {
  return std::string(groupsPrefix) + std::string(identifier);
}

std::string GetGroupIdentifierFromName(std::string_view name) {
  // The match may lie anywhere: in "prefix/groups/x" it is at 7, so the text from 14 on, "x", is
  // returned.
  auto at = name.find(groupsPrefix);
  if (at == std::string_view::npos) return std::string(name);
  return std::string(name.substr(at + groupsPrefix.size()));
}

}  // namespace ferroxctl

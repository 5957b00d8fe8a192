/*
 * Answers whether the groups named by a record exist, from a set of identifiers read once from the
 * people service. A failed listing is passed on, so no check runs against a partial set.
 */
#include "commands/utils/known_groups.hpp"

#include <fmt/format.h>

#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl {

Result<KnownGroups> KnownGroups::Read(GroupManager& groups) {
  auto all = groups.List();
  if (!all) return std::unexpected(all.error());
  std::set<std::string> identifiers;
  // Records hold bare identifiers, so the service's full names are reduced to that form before
  // they are stored.
  for (const auto& g : *all) identifiers.insert(GetGroupIdentifierFromName(g.name()));
  return KnownGroups(std::move(identifiers));
}

Result<void> KnownGroups::checkExist(const std::string& owner,
                                     const std::vector<std::string>& members,
                                     const fields::RecordOrigin& origin) const {
  // The path locates the key in the record's source, while the key is its printed form, such as
  // memberGroups[1].
  auto missing = [&](const fields::JsonPath& at, const std::string& key, const std::string& g) {
    return fail("{}key {}, value {:?}: Group with name {} does not exist\n", originText(origin, at),
                key, g, g);
  };
  if (!identifiers.contains(owner)) return missing({"ownerGroup"}, "ownerGroup", owner);
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!identifiers.contains(members[i]))
      return missing({"memberGroups", i}, fmt::format("memberGroups[{}]", i), members[i]);
  return {};
}

}  // namespace ferroxctl

#include "commands/utils/known_groups.hpp"

#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"

namespace ferroxctl {

Result<KnownGroups> KnownGroups::Read(GroupManager& groups) {
  auto all = groups.List();
  if (!all) return std::unexpected(all.error());
  std::set<std::string> identifiers;
  for (const auto& g : *all) identifiers.insert(GetGroupIdentifierFromName(g.name()));
  return KnownGroups(std::move(identifiers));
}

Result<void> KnownGroups::checkExist(const std::string& owner,
                                     const std::vector<std::string>& members) const {
  if (!identifiers.contains(owner)) return fail("Group with name {} does not exist\n", owner);
  for (const auto& g : members)
    if (!identifiers.contains(g)) return fail("Group with name {} does not exist\n", g);
  return {};
}

}  // namespace ferroxctl

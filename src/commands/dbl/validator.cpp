#include "commands/dbl/validator.hpp"

#include <set>

#include "commands/dbl/processing_state.hpp"
#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::dbl {

// The institution's list names carry one to three digits; a list numbered
// 1000 or more would be created but never found again, so every later run
// would plan to create it anew.
constexpr std::int64_t kLargestListNumber = 999;

Result<void> ValidatorImpl::Validate(syncer::ResourceProcessingState& s) {
  auto& state = dblState(s);
  if (auto basic = syncer::BasicValidator().Validate(state); !basic) return basic;
  auto all = groups.List();
  if (!all) return std::unexpected(all.error());
  std::set<std::string> identifiers;
  for (const auto& g : *all) identifiers.insert(GetGroupIdentifierFromName(g.name()));
  std::set<std::string> seen;
  for (const auto& list : state.lists) {
    if (list->Identifier > kLargestListNumber)
      return fail(
          "Distribution list {} has identifier {}: list numbers have at most three digits (1 to "
          "{})\n",
          list->KelName, list->Identifier, kLargestListNumber);
    if (!identifiers.contains(list->OwnerGroup))
      return fail("Group with name {} does not exist\n", list->OwnerGroup);
    for (const auto& g : list->MemberGroups)
      if (!identifiers.contains(g)) return fail("Group with name {} does not exist\n", g);
    if (!seen.insert(list->KelName).second)
      return fail(
          "Distribuiton list with name {} is not unique, possibly duplicate identifier {}\n",
          list->KelName, list->Identifier);
  }
  return {};
}

}  // namespace ferroxctl::dbl

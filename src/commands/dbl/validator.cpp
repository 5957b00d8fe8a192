#include "commands/dbl/validator.hpp"

#include <set>

#include "commands/dbl/processing_state.hpp"
#include "commands/utils/known_groups.hpp"
#include "support/yaml_records.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::dbl {

// The institution's list names carry one to three digits; a list numbered
// 1000 or more would be created but never found again, so every later run
// would plan to create it anew.
constexpr std::int64_t kLargestListNumber = 999;

Result<void> ValidatorImpl::Validate(syncer::ResourceProcessingState& s) {
  auto& state = dblState(s);
  if (auto basic = syncer::BasicValidator().Validate(state); !basic) return basic;
  auto known = KnownGroups::Read(groups);
  if (!known) return std::unexpected(known.error());
  std::set<std::string> seen;
  for (const auto& list : state.lists) {
    if (list->Identifier > kLargestListNumber)
      return fail(
          "{}Distribution list {} has identifier {}: list numbers have at most three digits (1 to "
          "{})\n",
          originText(list->origin, {"identifier"}), list->KelName, list->Identifier,
          kLargestListNumber);
    if (auto exist = known->checkExist(list->OwnerGroup, list->MemberGroups, list->origin); !exist)
      return wrap(exist.error(), "Distribution list {}: {}", list->KelName);
    if (!seen.insert(list->KelName).second)
      return fail(
          "{}Distribuiton list with name {} is not unique, possibly duplicate identifier {}\n",
          originText(list->origin, {"identifier"}), list->KelName, list->Identifier);
  }
  return {};
}

}  // namespace ferroxctl::dbl

/*
 * Collects group names in three passes that share one vector, for the order, and one set, against
 * duplicates: the input file, the listed groups, then the ancestors of both. The state is built
 * only after all passes succeed, so an error leaves no partial result.
 */
#include "commands/kelgroup/yaml_loader.hpp"

#include <set>

#include "commands/kelgroup/group_input.hpp"
#include "commands/kelgroup/processing_state.hpp"
#include "commands/utils/mail_config.hpp"
#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"

namespace ferroxctl::kelgroup {
namespace {

namespace people = ::rud::people;

bool isDefaultGroup(const people::Group& g) {
  if (g.object_type() != people::GROUP_OBJECT_TYPE_KS &&
      g.object_type() != people::GROUP_OBJECT_TYPE_OU)
    return false;
  // A prefix test on this pass only: an archived group still gets in when the input file names it
  // or a wanted group descends from it.
  for (const char* archived : {"groups/morna-13", "groups/morna-14", "groups/morna-16"})
    if (g.name().starts_with(archived)) return false;
  return true;
}

// Appends the names not yet in `seen`, keeping first occurrences.
void appendNew(std::vector<std::string>& names, std::set<std::string>& seen,
               const std::vector<std::string>& more) {
  for (const auto& n : more)
    if (seen.insert(n).second) names.push_back(n);
}

}  // namespace

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  auto input = ReadGroupInput(fileName);
  if (!input) return std::unexpected(input.error());
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& identifier : *input)
    appendNew(names, seen, {GetGroupNameFromIdentifier(identifier)});

  auto groups = groupManager.List();
  if (!groups) return std::unexpected(groups.error());
  for (const auto& g : *groups)
    if (isDefaultGroup(g)) appendNew(names, seen, {g.name()});

  // The count is fixed before the loop because appendNew grows the vector: with two names and one
  // new parent, only indexes 0 and 1 are walked.
  const std::size_t named = names.size();
  for (std::size_t i = 0; i < named; ++i) {
    auto chain = GroupAncestorChain(*groups, names[i]);
    if (!chain) return std::unexpected(chain.error());
    appendNew(names, seen, *chain);
  }

  auto state = std::make_shared<ProcessingStateImpl>();
  for (const auto& name : names) {
    auto group = std::make_shared<entity::KelGroup>();
    group->Identifier = GetGroupIdentifierFromName(name);
    state->groups.emplace(group->Identifier, std::move(group));
  }
  return state;
}

}  // namespace ferroxctl::kelgroup

#include "commands/kelgroup/processing_state.hpp"

#include "commands/utils/kind_state.hpp"

namespace ferroxctl::kelgroup {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  return recordWithId(groups, id);
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  return idsOf(groups);
}

ProcessingStateImpl& kelgroupState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state, "Process should only be called with a kelgroups processing state.");
}

std::string lowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace ferroxctl::kelgroup

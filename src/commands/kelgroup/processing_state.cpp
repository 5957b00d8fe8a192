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

entity::KelGroup& kelgroupRecord(entity::ResourceData& record) {
  return ownOrStop<entity::KelGroup>(record, "action data of kelgroup crud should be a kelgroup");
}

ProcessingStateImpl& kelgroupState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state, "Process should only be called with a kelgroups processing state.");
}

}  // namespace ferroxctl::kelgroup

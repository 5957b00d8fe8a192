/*
 * Keeps distribution lists in load order and by name, both views sharing the same records, so a
 * change made through one shows in the other. dblState and dblRecord turn the general sync types
 * into the list types.
 */
#include "commands/dbl/processing_state.hpp"

#include "commands/utils/kind_state.hpp"

namespace ferroxctl::dbl {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  return recordWithId(byName, id);
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  return idsOf(byName);
}

void ProcessingStateImpl::add(std::shared_ptr<entity::DistributionList> list) {
  // Indexed first, because the move below leaves `list` empty.
  byName[list->KelName] = list;
  lists.push_back(std::move(list));
}

ProcessingStateImpl& dblState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state,
      "Distribution list Validator should only be called with dbl ResourceProcessingState "
      "objects");
}

entity::DistributionList& dblRecord(entity::ResourceData& record) {
  return ownOrStop<entity::DistributionList>(record,
                                             "action data should be of type DistributionList");
}

}  // namespace ferroxctl::dbl

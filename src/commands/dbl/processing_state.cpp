#include "commands/dbl/processing_state.hpp"

#include "commands/utils/programming_error.hpp"

namespace ferroxctl::dbl {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  auto found = byName.find(id);
  return found == byName.end() ? nullptr : found->second;
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  std::vector<std::string> ids;
  ids.reserve(byName.size());
  for (const auto& [name, list] : byName) ids.push_back(name);
  return ids;
}

void ProcessingStateImpl::add(std::shared_ptr<entity::DistributionList> list) {
  byName[list->KelName] = list;
  lists.push_back(std::move(list));
}

ProcessingStateImpl& dblState(syncer::ResourceProcessingState& state) {
  auto* s = dynamic_cast<ProcessingStateImpl*>(&state);
  if (!s)
    stopProgram(
        "Distribution list Validator should only be called with dbl ResourceProcessingState "
        "objects");
  return *s;
}

entity::DistributionList& dblRecord(entity::ResourceData& record) {
  auto* list = dynamic_cast<entity::DistributionList*>(&record);
  if (!list) stopProgram("action data should be of type DistributionList");
  return *list;
}

}  // namespace ferroxctl::dbl

#include "commands/kelgroup/processing_state.hpp"

#include "support/exit.hpp"

namespace ferroxctl::kelgroup {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  auto found = groups.find(id);
  return found == groups.end() ? nullptr : found->second;
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  std::vector<std::string> ids;
  ids.reserve(groups.size());
  for (const auto& [id, group] : groups) ids.push_back(id);
  return ids;
}

ProcessingStateImpl& kelgroupState(syncer::ResourceProcessingState& state) {
  auto* own = dynamic_cast<ProcessingStateImpl*>(&state);
  if (!own) programmingError("Process should only be called with a kelgroups processing state.");
  return *own;
}

std::string lowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace ferroxctl::kelgroup

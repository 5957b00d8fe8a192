#include "commands/smb/processing_state.hpp"

#include <charconv>

#include "commands/utils/programming_error.hpp"

namespace ferroxctl::smb {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number, 10);
  if (ec != std::errc() || end != id.data() + id.size() || id.empty()) return nullptr;
  auto found = mailboxes.find(number);
  return found == mailboxes.end() ? nullptr : found->second;
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  std::vector<std::string> ids;
  ids.reserve(mailboxes.size());
  for (const auto& [number, mailbox] : mailboxes) ids.push_back(std::to_string(number));
  return ids;
}

ProcessingStateImpl& smbState(syncer::ResourceProcessingState& state) {
  auto* s = dynamic_cast<ProcessingStateImpl*>(&state);
  if (!s)
    stopProgram("Smb Processor should only be called with smb ResourceProcessingState objects");
  return *s;
}

ProcessingStateImpl& smbValidatorState(syncer::ResourceProcessingState& state) {
  auto* s = dynamic_cast<ProcessingStateImpl*>(&state);
  if (!s)
    stopProgram(
        "Distribution list Validator should only be called with dbl ResourceProcessingState "
        "objects");
  return *s;
}

entity::SharedMailbox& smbRecord(entity::ResourceData& record) {
  auto* smb = dynamic_cast<entity::SharedMailbox*>(&record);
  if (!smb) stopProgram("smb.Crud can only be called with entities of type SharedMailbox");
  return *smb;
}

}  // namespace ferroxctl::smb

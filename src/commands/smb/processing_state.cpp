/*
 * Answers id lookups over the loaded shared mailboxes and narrows the general syncer types to the
 * shared mailbox ones. The processors and change operations call the narrowing functions before
 * doing other work, so a mismatch ends the program at once rather than coming back as a Result.
 */
#include "commands/smb/processing_state.hpp"

#include "commands/utils/kind_state.hpp"

namespace ferroxctl::smb {

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  return recordWithId(mailboxes, id);
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  return idsOf(mailboxes);
}

ProcessingStateImpl& smbState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state, "Smb Processor should only be called with smb ResourceProcessingState objects");
}

ProcessingStateImpl& smbValidatorState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state,
      "Distribution list Validator should only be called with dbl ResourceProcessingState "
      "objects");
}

// The result refers to the caller's record and must not outlive it.
entity::SharedMailbox& smbRecord(entity::ResourceData& record) {
  return ownOrStop<entity::SharedMailbox>(
      record, "smb.Crud can only be called with entities of type SharedMailbox");
}

}  // namespace ferroxctl::smb

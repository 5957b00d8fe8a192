/*
 * Keeps contacts in a map whose keys are lower-case addresses, folding case on both storing and
 * lookup so that callers may use either spelling.
 */
#include "commands/contact/processing_state.hpp"

#include "commands/utils/kind_state.hpp"
#include "support/text.hpp"

namespace ferroxctl::contact {

std::string addressKey(std::string_view address) { return lowerAscii(address); }

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  return recordWithId(contacts, addressKey(id));
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  return idsOf(contacts);
}

void ProcessingStateImpl::put(std::shared_ptr<entity::Contact> c) {
  auto key = addressKey(c->Email);
  contacts.insert_or_assign(std::move(key), std::move(c));
}

ProcessingStateImpl& contactState(syncer::ResourceProcessingState& state) {
  return ownOrStop<ProcessingStateImpl>(
      state,
      "contact validate failed to convert ResourceProcessingState to contact processing state");
}

entity::Contact& contactRecord(entity::ResourceData& record) {
  return ownOrStop<entity::Contact>(record,
                                    "action data of a contact should be of type entity.Contact");
}

}  // namespace ferroxctl::contact

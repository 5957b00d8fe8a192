#include "commands/contact/processing_state.hpp"

#include "support/exit.hpp"

namespace ferroxctl::contact {

std::string addressKey(std::string_view address) {
  std::string key(address);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::shared_ptr<entity::ResourceData> ProcessingStateImpl::GetByTargetSystemId(
    const std::string& id) {
  auto found = contacts.find(addressKey(id));
  return found == contacts.end() ? nullptr : found->second;
}

Result<std::vector<std::string>> ProcessingStateImpl::ListTargetSystemIds() {
  std::vector<std::string> ids;
  ids.reserve(contacts.size());
  for (const auto& [id, c] : contacts) ids.push_back(id);
  return ids;
}

void ProcessingStateImpl::put(std::shared_ptr<entity::Contact> c) {
  auto key = addressKey(c->Email);
  contacts.insert_or_assign(std::move(key), std::move(c));
}

ProcessingStateImpl& contactState(syncer::ResourceProcessingState& state) {
  auto* own = dynamic_cast<ProcessingStateImpl*>(&state);
  if (!own)
    programmingError(
        "contact validate failed to convert ResourceProcessingState to contact processing state");
  return *own;
}

entity::Contact& contactRecord(entity::ResourceData& record) {
  auto* contact = dynamic_cast<entity::Contact*>(&record);
  if (!contact) programmingError("action data of a contact should be of type entity.Contact");
  return *contact;
}

}  // namespace ferroxctl::contact

/*
 * Turns the contact manager's listing into a state keyed by address, handing a failed listing back
 * as the load's error.
 */
#include "commands/contact/kel_loader.hpp"

#include "commands/contact/processing_state.hpp"
#include "manager/contact_manager.hpp"

namespace ferroxctl::contact {

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto listed = manager.List();
  if (!listed) return std::unexpected(listed.error());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (auto& ad : *listed) {
    entity::Contact c = std::move(ad);  // the part the differ compares
    // Of two contacts with one key, the later stays.
    state->put(std::make_shared<entity::Contact>(std::move(c)));
  }
  return state;
}

}  // namespace ferroxctl::contact

/*
 * Walks the ids a processing state lists and stops at the first record that is missing or breaks
 * its field rules, returning that error with its id.
 */
#include "syncer/validator.hpp"

#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {

Result<void> BasicValidator::Validate(ResourceProcessingState& state) {
  auto ids = state.ListTargetSystemIds();
  // No id belongs to a listing failure, so its error goes back unwrapped.
  if (!ids) return std::unexpected(ids.error());
  for (const std::string& id : *ids) {
    std::shared_ptr<ResourceData> record = state.GetByTargetSystemId(id);
    if (!record) return fail("On id {}: no record is held under this id\n", id);
    if (auto valid = validateRecord(*record); !valid)
      return wrap(valid.error(), "On id {}: {}\n", id);
  }
  return {};
}

}  // namespace ferroxctl::syncer

/*
 * Passes list changes on to the DistributionListManager, once dblRecord has confirmed the record's
 * type.
 */
#include "commands/dbl/crud.hpp"

#include "commands/dbl/processing_state.hpp"
#include "manager/distribution_list_manager.hpp"

namespace ferroxctl::dbl {

Result<void> Crud::Create(entity::ResourceData& record) {
  return lists.Create(dblRecord(record), blockOnFerroxRequests);
}

Result<void> Crud::Update(const std::string& id, entity::ResourceData& record) {
  return lists.Update(id, dblRecord(record), blockOnFerroxRequests);
}

Result<void> Crud::Delete(const std::string& id, entity::ResourceData& record) {
  // Called for its type check alone; the deletion itself needs just the id.
  dblRecord(record);
  return lists.Delete(id, blockOnFerroxRequests);
}

}  // namespace ferroxctl::dbl

#include "commands/kelgroup/crud.hpp"

#include "commands/kelgroup/processing_state.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl::kelgroup {

Result<void> Crud::Create(entity::ResourceData& record) {
  return manager.Create(kelgroupRecord(record));
}

Result<void> Crud::Update(const std::string&, entity::ResourceData& record) {
  auto& group = kelgroupRecord(record);
  return manager.Update(group.Identifier, group);
}

Result<void> Crud::Delete(const std::string& id, entity::ResourceData& record) {
  kelgroupRecord(record);
  return manager.Delete(id);
}

}  // namespace ferroxctl::kelgroup

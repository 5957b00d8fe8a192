#include "commands/kelgroup/crud.hpp"

#include "commands/utils/kind_state.hpp"
#include "entity/records.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl::kelgroup {
namespace {

entity::KelGroup& kelGroup(entity::ResourceData& record) {
  return ownOrStop<entity::KelGroup>(record, "action data of kelgroup crud should be a kelgroup");
}

}  // namespace

Result<void> Crud::Create(entity::ResourceData& record) { return manager.Create(kelGroup(record)); }

Result<void> Crud::Update(const std::string&, entity::ResourceData& record) {
  auto& group = kelGroup(record);
  return manager.Update(group.Identifier, group);
}

Result<void> Crud::Delete(const std::string& id, entity::ResourceData& record) {
  kelGroup(record);
  return manager.Delete(id);
}

}  // namespace ferroxctl::kelgroup

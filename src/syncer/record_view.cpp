/*
 * Answers the engine's questions about a record by forwarding them to the record's own operations
 * or its field table.
 */
#include "syncer/record_view.hpp"

#include <fmt/format.h>

#include "entity/resource_data.hpp"

namespace ferroxctl::syncer {

nlohmann::json reportFormOf(const ResourceData& record) {
  return nlohmann::json(record.fileForm(fields::Secrets::Omit));
}

std::string describeRecord(const ResourceData& record) {
  return record.printLine({.names = true, .secrets = fields::Secrets::Omit});
}

std::string referenceOf(const ResourceData& record) {
  return fmt::format("<{} {}>", record.recordName(), record.TargetSystemId());
}

std::optional<std::vector<std::string>> memberIdentifiersOf(const ResourceData& record) {
  // The runtime type decides, so nullopt means a kind of record that carries no members, not a
  // record whose member list is empty.
  const auto* withMembers = dynamic_cast<const entity::ResourceDataWithMembers*>(&record);
  if (!withMembers) return std::nullopt;
  return withMembers->GetMemberIdentifiers();
}

Result<void> validateRecord(const ResourceData& record) { return record.validate(); }

bool isSecretPath(const ResourceData* record, const std::vector<std::string>& path) {
  // The null test has to come first: it settles the answer before record->table() is reached.
  return !record || fields::isSecretPath(record->table(), path);
}

}  // namespace ferroxctl::syncer

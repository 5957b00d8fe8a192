#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "syncer/types.hpp"

// What the engine needs to know about any record, on top of the records'
// generic operations: the one place that ties the engine to the records layer.

namespace ferroxctl::syncer {

/// The record in its file form with keys sorted and the secret fields left
/// out: what reports show.
nlohmann::json reportFormOf(const ResourceData& record);

/// The record in one line with field names, embedded bases nested, secret
/// fields left out: what the operator sees before confirming a change.
std::string describeRecord(const ResourceData& record);

/// The record as a reference (kind and id), for one-line change printouts.
std::string referenceOf(const ResourceData& record);

/// The member identifiers of a member-bearing record; nullopt for other records.
std::optional<std::vector<std::string>> memberIdentifiersOf(const ResourceData& record);

/// The record checked against its field rules; the error holds one line per
/// violated rule.
Result<void> validateRecord(const ResourceData& record);

/// True when a change of `record` at `path` touches a field its table flags
/// Secret, whose values are never shown or written. Without a record nothing
/// tells which fields are secret, so every path counts as secret.
bool isSecretPath(const ResourceData* record, const std::vector<std::string>& path);

/// What reports and plans show in place of a secret value.
inline constexpr const char* kHiddenValue = "<hidden>";

}  // namespace ferroxctl::syncer

#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"
#include "syncer/sync_io.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// The version of the JSON plan's layout: raised when a key changes meaning
/// or goes away (new keys may appear without a new version).
inline constexpr int kPlanFormatVersion = 1;

/// The plan as one JSON document: "formatVersion", "stage" ("pre-execution"
/// or "post-execution"), then "changes", each in the report form of the YAML
/// report (outcomes filled after execution), in execution order. Secret values
/// are hidden as in every report.
std::string jsonPlanOf(const ResourceDataDiff& diff, std::string_view stage);

/// Writes jsonPlanOf into "tmp/<time>-<stage>-plan.json" below io's directory
/// (which must exist), whole, mode 0644, never over another file; gives its name.
Result<std::string> writeJsonPlanToFile(const SyncIo& io, const std::string& stage,
                                        const ResourceDataDiff& diff);

}  // namespace ferroxctl::syncer

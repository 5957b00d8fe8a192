#include "syncer/report_json.hpp"

#include <nlohmann/json.hpp>

#include "support/clock.hpp"
#include "support/files.hpp"
#include "syncer/report_writer.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl::syncer {

std::string jsonPlanOf(const ResourceDataDiff& diff, std::string_view stage) {
  // Ordered at the top, so a reader sees the version first.
  nlohmann::ordered_json plan;
  plan["formatVersion"] = kPlanFormatVersion;
  plan["stage"] = stage;
  plan["changes"] = nlohmann::ordered_json::array();
  // Each change as the YAML report has it, its keys sorted.
  for (const auto& action : diff)
    plan["changes"].push_back(nlohmann::ordered_json::parse(reportFormOf(*action).dump()));
  return plan.dump(2) + "\n";
}

Result<std::string> writeJsonPlanToFile(const SyncIo& io, const std::string& stage,
                                        const ResourceDataDiff& diff) {
  const std::string name = reportFileName(io, io.clock.now(), stage, std::string("plan.json"));
  auto written = writeNewFileAtomically(name, jsonPlanOf(diff, stage), 0644);
  if (!written) return wrap(written.error(), "Failed to write the JSON plan: {}\n");
  return *written;
}

}  // namespace ferroxctl::syncer

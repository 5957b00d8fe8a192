#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl::syncer {

/// A change of `record` as written in reports: from, path, to, type; values of
/// secret fields hidden.
nlohmann::json reportFormOf(const Change& change, const ResourceData* record);
/// A planned change as written in reports: every field under its name, keys
/// sorted, null for a missing record or a list never set.
nlohmann::json reportFormOf(const DiffAction& action);
/// The YAML report: one mapping per planned change, in execution order.
std::string yamlReportOf(const ResourceDataDiff& diff);

/// Writes only the changes: no warnings, no time, no error flag.
class YamlReportGenerator : public ReportGenerator {
 public:
  Result<std::string> Generate(const ReportObject& report) override;
};

std::shared_ptr<ReportGenerator> NewYamlReportGenerator();

}  // namespace ferroxctl::syncer

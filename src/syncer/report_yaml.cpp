/*
 * Builds the report form of planned changes as JSON values and prints it as YAML. The form of an
 * action contains that of its changelog, where secret values are hidden, so the report, the JSON
 * plan and the two DiffAction methods hide them by the same code. Absent values become null
 * instead of being dropped, which gives each action the same keys.
 */
#include "syncer/report_yaml.hpp"

#include "support/yaml_json.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {
namespace {

// Report keys are sorted: nlohmann::json keeps them so, and the YAML writer
// keeps the order it is given.
std::string yamlOf(const nlohmann::json& value) { return jsonToYaml(fields::Json(value)); }

// Keeps "never set" apart from "set but empty": nullopt becomes null, an empty list [].
template <typename T>
nlohmann::json orNull(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The record goes along because it decides which paths are secret; it is null for an action
// without Data.
nlohmann::json changelogForm(const std::optional<Changelog>& changelog,
                             const ResourceData* record) {
  if (!changelog) return nullptr;
  nlohmann::json out = nlohmann::json::array();
  for (const Change& c : *changelog) out.push_back(reportFormOf(c, record));
  return out;
}

}  // namespace

nlohmann::json reportFormOf(const Change& change, const ResourceData* record) {
  const bool secret = isSecretPath(record, change.Path);
  // Null stays visible even for a secret, so a reader can tell a new secret (from null, to the
  // hidden text) from a changed one (hidden text on both sides).
  auto shown = [secret](const nlohmann::json& v) {
    return secret && !v.is_null() ? nlohmann::json(kHiddenValue) : v;
  };
  return {{"from", shown(change.From)},
          {"path", change.Path},
          {"to", shown(change.To)},
          {"type", change.Type}};
}

nlohmann::json reportFormOf(const DiffAction& action) {
  return {
      {"Changelog", changelogForm(action.Changelog, action.Data.get())},
      {"Data", action.Data ? reportFormOf(*action.Data) : nlohmann::json(nullptr)},
      {"Email", action.Email},
      {"ExecutionResult", action.ExecutionResult},
      {"MembersToAdd", orNull(action.MembersToAdd)},
      {"MembersToRemove", orNull(action.MembersToRemove)},
      {"Msg", action.Msg},
      {"TargetSystemResourceId", action.TargetSystemResourceId},
      {"Type", action.Type},
  };
}

std::string yamlReportOf(const ResourceDataDiff& diff) {
  // Starting from an array makes an empty diff print "[]"; a default JSON value would print
  // "null".
  nlohmann::json doc = nlohmann::json::array();
  for (const auto& action : diff) doc.push_back(reportFormOf(*action));
  return yamlOf(doc);
}

Result<std::string> DiffAction::YamlStringOfData() const {
  return yamlOf(Data ? reportFormOf(*Data) : nlohmann::json(nullptr));
}

Result<std::string> DiffAction::YamlStringOfChangelog() const {
  return yamlOf(changelogForm(Changelog, Data.get()));
}

Result<std::string> YamlReportGenerator::Generate(const ReportObject& report) {
  return yamlReportOf(report.Diff);
}

std::shared_ptr<ReportGenerator> NewYamlReportGenerator() {
  return std::make_shared<YamlReportGenerator>();
}

}  // namespace ferroxctl::syncer

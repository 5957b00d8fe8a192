/*
 * Implements the shared operations of a record by handing the table and object pointer of its
 * concrete type to the generic fields functions. The text forms are rendered from the Json forms,
 * so JSON and YAML start from the same value.
 */
#include "entity/resource_data.hpp"

#include "support/yaml_json.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::entity {

fields::Json ResourceData::fileForm(fields::Secrets secrets) const {
  return fields::encodeFileForm(table(), object(), secrets);
}

std::string ResourceData::fileFormJson(fields::Secrets secrets) const {
  // An indent of -1 keeps the text on one line. The replace handler substitutes U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  return fileForm(secrets).dump(-1, ' ', false, fields::Json::error_handler_t::replace);
}

std::string ResourceData::fileFormYaml(fields::Secrets secrets) const {
  return jsonToYaml(fileForm(secrets));
}

fields::Json ResourceData::inspectionForm(fields::Secrets secrets) const {
  return fields::encodeInspectionForm(table(), object(), secrets);
}

std::string ResourceData::inspectionYaml(fields::Secrets secrets) const {
  return jsonToYaml(inspectionForm(secrets));
}

fields::Json ResourceData::fieldTree() const { return fields::fieldTree(table(), object()); }

std::string ResourceData::printLine(fields::PrintOptions options) const {
  return fields::printLine(table(), object(), options);
}

Result<void> ResourceData::validate() const {
  // All broken rules are gathered before returning, so one run reports them together.
  auto broken = fields::violations(table(), object());
  if (broken.empty()) return {};
  std::vector<std::string> lines;
  for (const auto& v : broken) lines.push_back(originText(origin, v.keyPath) + fields::describe(v));
  return std::unexpected(Error(fields::joinLines(lines)));
}

}  // namespace ferroxctl::entity

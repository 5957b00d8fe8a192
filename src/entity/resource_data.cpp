/*
 * Encodes, prints and validates a record by passing its field table and type-erased object pointer
 * to the generic fields functions. Both come from virtual methods, so the table must describe the
 * very type that object() points at. The text forms are rendered from the JSON forms and hold the
 * same fields.
 */
#include "entity/resource_data.hpp"

#include "support/yaml_json.hpp"

namespace ferroxctl::entity {

fields::Json ResourceData::fileForm(fields::Secrets secrets) const {
  return fields::encodeFileForm(table(), object(), secrets);
}

std::string ResourceData::fileFormJson(fields::Secrets secrets) const {
  // Bytes that are not valid UTF-8 come out as U+FFFD; the strict default handler would throw
  // here.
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
  auto lines = fields::validate(table(), object());
  if (lines.empty()) return {};
  return std::unexpected(Error(fields::joinLines(lines)));
}

}  // namespace ferroxctl::entity

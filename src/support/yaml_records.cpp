/*
 * Turns failures and record origins into messages that name the file and, where it can be found,
 * the place in it. Decoding works on JSON, which carries no positions, so a place is found by
 * following the path through the YAML text again.
 */
#include "support/yaml_records.hpp"

#include <fmt/format.h>

namespace ferroxctl {
namespace {

std::string where(const std::optional<YamlPosition>& p) {
  return p ? fmt::format("line {}, column {}: ", p->line, p->column) : std::string();
}

}  // namespace

Error yamlFailure(std::string_view file, const YamlError& e) {
  return Error(fmt::format("file {}: {}invalid YAML: {}", file, where(e.position), e.message));
}

// `text` must be the text that was decoded, or the path leads to the wrong line.
Error decodeFailure(std::string_view file, std::string_view text, const fields::DecodeError& e) {
  std::string path = jsonPathText(e.path);
  return Error(fmt::format("file {}: {}{}{}", file, where(yamlPositionOf(text, e.path)),
                           path.empty() ? "" : path + ": ", e.reason));
}

std::string originText(const fields::RecordOrigin& origin, const fields::JsonPath& keyPath) {
  if (origin.file.empty()) return "";
  // A line of 0 means it is not known, as decodeYamlRecords leaves it.
  if (origin.line) return fmt::format("file {}: line {}: ", origin.file, origin.line);
  auto text = readFile(origin.file);
  if (!text) return fmt::format("file {}: ", origin.file);
  fields::JsonPath record;
  // With index 2 and key size the path is [2].size; a lone record has no index and starts at the
  // key.
  if (origin.index) record.emplace_back(*origin.index);
  fields::JsonPath at = record;
  at.insert(at.end(), keyPath.begin(), keyPath.end());
  auto p = yamlPositionOf(*text, at);
  if (!p) p = yamlPositionOf(*text, record);
  if (!p) return fmt::format("file {}: ", origin.file);
  return fmt::format("file {}: line {}: ", origin.file, p->line);
}

Result<fields::Json> readYamlText(std::string_view text, std::string_view file) {
  auto json = yamlToJson(text);
  if (!json) return std::unexpected(yamlFailure(file, json.error()));
  return std::move(*json);
}

}  // namespace ferroxctl

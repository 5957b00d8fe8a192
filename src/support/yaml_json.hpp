#pragma once

// YAML ↔ JSON: every YAML file the tool reads is turned into the equivalent JSON
// structure before it is bound to a record, and records are written as YAML from
// their JSON forms.

#include <optional>
#include <string>
#include <string_view>

#include "support/field_table.hpp"

namespace ferroxctl {

/// A place in a YAML text, counted from 1.
struct YamlPosition {
  int line = 0;
  int column = 0;
};

/// A YAML text that could not be read.
struct YamlError {
  std::string message;
  std::optional<YamlPosition> position;
};

/// The JSON equivalent of the first YAML document in `text`. Plain scalars
/// resolve by the YAML 1.2 core schema (null, true/false, integers, floats;
/// everything else is text; quoted scalars are always text). An empty text is
/// null. Aliases are expanded; documents deeper than 256 levels or expanding to
/// more than 50 million values are refused.
std::expected<fields::Json, YamlError> yamlToJson(std::string_view text);

/// Where the value at `path` (as reported by a decoding failure) stands in the
/// YAML text, if it can be found.
std::optional<YamlPosition> yamlPositionOf(std::string_view text, const fields::JsonPath& path);

/// `path` as text: "[0].identifier".
std::string jsonPathText(const fields::JsonPath& path);

/// YAML text of a JSON value: block style, four spaces per level, keys in the
/// value's order, texts quoted where a reader could take them for something
/// else. Ends with a line break.
std::string jsonToYaml(const fields::Json& value);

}  // namespace ferroxctl

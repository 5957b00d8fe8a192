#pragma once

// YAML ↔ JSON: every YAML file the tool reads is turned into the equivalent JSON
// structure before it is bound to a record, and records are written as YAML from
// their JSON forms.

#include <functional>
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
/// null. Aliases are expanded (an alias repeats its anchor's value);
/// documents deeper than 256 levels, or whose aliases
/// repeat more than a million values in all, are refused.
std::expected<fields::Json, YamlError> yamlToJson(std::string_view text);

/// Reads the first document of `text` element by element: each element of a
/// top-level sequence is handed to `item` as soon as it is read (and dropped
/// afterwards), so a long list never stands in memory twice; any other non-null
/// document is handed over whole once. `item` returns false to stop reading.
/// `wasList` tells which case it was.
std::expected<void, YamlError> forEachYamlItem(std::string_view text,
                                               const std::function<bool(fields::Json&&)>& item,
                                               bool& wasList);

/// Where the value at `path` (as reported by a decoding failure) stands in the
/// YAML text, if it can be found.
std::optional<YamlPosition> yamlPositionOf(std::string_view text, const fields::JsonPath& path);

/// Where `text` stops being UTF-8 (an overlong form, a surrogate or a value
/// beyond U+10FFFF counts as broken), if it does.
std::optional<YamlPosition> invalidUtf8Position(std::string_view text);

/// `path` as text: "[0].identifier".
std::string jsonPathText(const fields::JsonPath& path);

/// YAML text of a JSON value: block style, four spaces per level, keys in the
/// value's order, texts quoted where a reader could take them for something
/// else. Ends with a line break.
std::string jsonToYaml(const fields::Json& value);

/// `jsonToYaml(value)` appended to `out`, for callers that write many values
/// into one text.
void appendYaml(const fields::Json& value, std::string& out);

/// `appendYaml` of a one-element list holding the record's inspection form
/// (`fields::encodeInspectionForm`), written straight from the record without
/// building the form's tree: the same text, for long listings.
void appendInspectionYamlItem(const fields::Table& table, const void* object,
                              fields::Secrets secrets, std::string& out);

}  // namespace ferroxctl

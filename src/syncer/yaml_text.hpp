#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ferroxctl::syncer {

/// A JSON value as a block-style YAML document. Mappings keep the value's key
/// order (sorted for nlohmann::json, insertion order for ordered_json);
/// sequences are written at the indentation of their key; null is "null", an
/// empty text "\"\"", empty collections [] and {}. Texts that YAML would read
/// as something else (numbers, booleans, null, dates) or that need escapes
/// are double-quoted, so the document reads back exactly.
std::string toYamlText(const nlohmann::json& value);
std::string toYamlText(const nlohmann::ordered_json& value);

}  // namespace ferroxctl::syncer

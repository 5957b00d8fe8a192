#pragma once

// Reading records from YAML texts and files: YAML turned into JSON, then bound
// through the record's field table. All or nothing: a text that does not bind
// gives an error naming the file and, where known, the line and column.

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"
#include "support/files.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {

/// The error for a text of `file` that could not be read as YAML:
/// "file F: line L, column C: invalid YAML: …".
Error yamlFailure(std::string_view file, const YamlError& e);

/// The error for a document of `file` that did not bind:
/// "file F: line L, column C: [0].identifier: expected a whole number, found text \"x\"".
Error decodeFailure(std::string_view file, std::string_view text, const fields::DecodeError& e);

/// "file F: line L: " for the value at `keyPath` of a record from `origin`
/// (the record's own line when the key is not in the file; "file F: " when
/// the file cannot be read again); "" for a record not read from a file.
std::string originText(const fields::RecordOrigin& origin, const fields::JsonPath& keyPath);

/// The JSON equivalent of a YAML text, or the error naming `file`.
Result<fields::Json> readYamlText(std::string_view text, std::string_view file);

/// Decodes a YAML text holding one record of type T (a record type with a table).
template <typename T>
Result<T> decodeYamlRecord(std::string_view text, std::string_view file) {
  auto json = readYamlText(text, file);
  if (!json) return std::unexpected(json.error());
  auto r = fields::decodeAs<T>(*json);
  if (!r) return std::unexpected(decodeFailure(file, text, r.error()));
  return std::move(*r);
}

/// Decodes a YAML text holding a list of records, or one record (a list of one);
/// an empty text is an empty list.
template <typename T>
Result<std::vector<T>> decodeYamlRecords(std::string_view text, std::string_view file) {
  std::vector<T> out;
  std::optional<fields::DecodeError> failure;
  bool wasList = false;
  auto read = forEachYamlItem(
      text,
      [&](fields::Json&& item) {
        if (!wasList) {
          // A single record, or a list not read element by element.
          auto all = fields::decodeListAs<T>(item);
          if (!all)
            failure = std::move(all.error());
          else
            out = std::move(*all);
          if constexpr (requires(T & t) { t.origin = fields::RecordOrigin{}; })
            for (auto& r : out) r.origin = {std::string(file), std::nullopt, 0};
          return false;
        }
        auto one = fields::decodeAs<T>(item);
        if (!one) {
          failure = std::move(one.error());
          failure->prepend(out.size());
          return false;
        }
        if constexpr (requires(T & t) { t.origin = fields::RecordOrigin{}; })
          one->origin = {std::string(file), out.size(), 0};
        out.push_back(std::move(*one));
        return true;
      },
      wasList);
  if (!read) return std::unexpected(yamlFailure(file, read.error()));
  if (failure) return std::unexpected(decodeFailure(file, text, *failure));
  return out;
}

/// Reads a file holding a list of records or one record.
template <typename T>
Result<std::vector<T>> readYamlRecordsFile(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  return decodeYamlRecords<T>(*text, path);
}

}  // namespace ferroxctl

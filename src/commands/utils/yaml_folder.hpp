#pragma once

// The input folders of the kinds: every ".yaml" file of one folder, each a
// YAML sequence of records.

#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl {

/// The paths of the folder's entries whose names end in ".yaml", in name
/// order; sub-directories are neither read nor entered. A folder that does
/// not list fails "open FOLDER: REASON".
Result<std::vector<std::string>> yamlFilesIn(const std::string& folder);

/// Hands `take` each record of every ".yaml" file of `folder`
/// (`yamlFilesIn`) as an rvalue, the files in name order and each file's
/// records in their order; one file's records are in memory at a time. The
/// first file that does not read or decode fails with its error, after the
/// records of the files before it were handed over.
template <typename T, typename Take>
Result<void> readYamlRecordsFolder(const std::string& folder, Take&& take) {
  auto files = yamlFilesIn(folder);
  if (!files) return std::unexpected(files.error());
  for (const auto& file : *files) {
    auto records = readYamlRecordsFile<T>(file);
    if (!records) return std::unexpected(records.error());
    for (auto& record : *records) take(std::move(record));
  }
  return {};
}

}  // namespace ferroxctl

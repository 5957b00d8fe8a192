/*
 * Lists the YAML files of one folder as sorted paths, or returns the reason it could not.
 */
#include "commands/utils/yaml_folder.hpp"

#include <algorithm>
#include <filesystem>

namespace ferroxctl {

Result<std::vector<std::string>> yamlFilesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().ends_with(".yaml") && !it->is_directory())
      files.push_back(it->path().string());
  if (ec) return fail("open {}: {}", folder, ec.message());
  // Directory iteration has no defined order; sorting by bytes makes it repeatable, with "B.yaml"
  // before "a.yaml".
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ferroxctl

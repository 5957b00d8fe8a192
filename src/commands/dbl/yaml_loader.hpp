#pragma once

#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl::dbl {

/// The desired lists: every ".yaml" file of the folder, in name order, each a
/// sequence of lists; a list is named "morna-dbl-<identifier>".
class YamlLoader : public syncer::Loader {
 public:
  explicit YamlLoader(std::string folder) : folder(std::move(folder)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string folder;
};

}  // namespace ferroxctl::dbl

#pragma once

#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class DistributionListManager;
}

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

/// The institution's lists named "morna-dbl-<number>" (shared-mailbox
/// security groups and other names left out).
class KelLoader : public syncer::Loader {
 public:
  explicit KelLoader(DistributionListManager& lists) : lists(lists) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  DistributionListManager& lists;
};

}  // namespace ferroxctl::dbl

#pragma once

#include "syncer/contracts.hpp"

namespace ferroxctl {
class DistributionListManager;
}

namespace ferroxctl::dbl {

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

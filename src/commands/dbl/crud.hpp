#pragma once

#include "syncer/contracts.hpp"

namespace ferroxctl {
class DistributionListManager;
}

namespace ferroxctl::dbl {

/// Lists are created, edited and deleted through the provisioning service,
/// each request awaited when `blockOnFerroxRequests` is set.
class Crud : public syncer::Crud {
 public:
  Crud(DistributionListManager& lists, bool blockOnFerroxRequests)
      : lists(lists), blockOnFerroxRequests(blockOnFerroxRequests) {}
  Result<void> Create(entity::ResourceData& record) override;
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;

 private:
  DistributionListManager& lists;
  bool blockOnFerroxRequests;
};

}  // namespace ferroxctl::dbl

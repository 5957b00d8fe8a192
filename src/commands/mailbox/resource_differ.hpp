#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl::mailbox {

/// The differ of mailboxes: the record differ on the update paths, blind to
/// the letter case of addresses (`AddressCaseBlindDiffer`), without removed
/// aliases (addresses are only added) and without quota changes unless the
/// desired quota is at least the current one (quotas only grow).
class ResourceDiffer : public syncer::DiffResource {
 public:
  explicit ResourceDiffer(std::vector<std::string> updatePaths);
  Result<syncer::Changelog> Diff(const entity::ResourceData& current,
                                 const entity::ResourceData& should) override;

 private:
  std::shared_ptr<syncer::DiffResource> inner;
};

}  // namespace ferroxctl::mailbox

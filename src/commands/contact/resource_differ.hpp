#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl::contact {

/// The fields whose differences make an update of a contact.
const std::vector<std::string>& updatePaths();

/// Compares a contact on the update paths without regard to the letter case
/// of its addresses: the directory compares addresses that way and keeps its
/// own spelling, so a difference in case alone would be planned on every run.
class ResourceDiffer : public syncer::DiffResource {
 public:
  ResourceDiffer();
  Result<syncer::Changelog> Diff(const entity::ResourceData& current,
                                 const entity::ResourceData& should) override;

 private:
  std::shared_ptr<syncer::DiffResource> paths;
};

}  // namespace ferroxctl::contact

#pragma once

#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class KelGroupManager;
}

namespace ferroxctl::kelgroup {

/// The change operations of institution groups, through the group manager.
/// Deleting sends nothing: groups run out in the IAM's recertification.
class Crud : public syncer::Crud {
 public:
  explicit Crud(KelGroupManager& manager) : manager(manager) {}
  Result<void> Create(entity::ResourceData& record) override;
  /// Changes the description of the record's own group.
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;

 private:
  KelGroupManager& manager;
};

}  // namespace ferroxctl::kelgroup

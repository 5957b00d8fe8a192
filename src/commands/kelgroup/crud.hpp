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

/// Group memberships by account or group name, through the group manager.
class MemberChangerImpl : public syncer::MemberChanger {
 public:
  explicit MemberChangerImpl(KelGroupManager& manager) : manager(manager) {}
  Result<void> AddMembers(const std::string& id, const std::vector<std::string>& members) override;
  Result<void> RemoveMembers(const std::string& id,
                             const std::vector<std::string>& members) override;

 private:
  KelGroupManager& manager;
};

}  // namespace ferroxctl::kelgroup

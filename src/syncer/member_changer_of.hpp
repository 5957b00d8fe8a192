#pragma once

#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl::syncer {

/// A manager with AddMembers and RemoveMembers as the member changer of a
/// sync; it holds a reference, so the manager must outlive the pipeline.
template <class Manager>
class MemberChangerOf : public MemberChanger {
 public:
  explicit MemberChangerOf(Manager& manager) : manager(manager) {}
  Result<void> AddMembers(const std::string& id, const std::vector<std::string>& members) override {
    return manager.AddMembers(id, members);
  }
  Result<void> RemoveMembers(const std::string& id,
                             const std::vector<std::string>& members) override {
    return manager.RemoveMembers(id, members);
  }

 private:
  Manager& manager;
};

}  // namespace ferroxctl::syncer

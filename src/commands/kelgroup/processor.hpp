#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
class GroupMembershipCache;
class KelUserAccountExistsCache;
}  // namespace ferroxctl

namespace ferroxctl::kelgroup {

/// Completes each desired group from its organisation group: description,
/// targets, the members that have an institution account (direct members only
/// for boards, KS; everyone below for the others) and the subgroups that are
/// desired too.
class ProcessorImpl : public syncer::Processor {
 public:
  ProcessorImpl(GroupManager& groupManager, std::shared_ptr<GroupMembershipCache> cache,
                std::shared_ptr<KelUserAccountExistsCache> userCache)
      : groupManager(groupManager), cache(std::move(cache)), userCache(std::move(userCache)) {}
  std::string Description() override { return "Standard kelgroup processing"; }
  /// One warning listing the members without an account, if any; a failed
  /// People or directory lookup ends processing.
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  GroupManager& groupManager;
  std::shared_ptr<GroupMembershipCache> cache;
  std::shared_ptr<KelUserAccountExistsCache> userCache;
};

}  // namespace ferroxctl::kelgroup

#pragma once

#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class DistributionListManager;
class GroupManager;
class GroupMembershipCache;
class KelUserAccountExistsCache;
class KelUserManager;
}  // namespace ferroxctl

namespace ferroxctl::dbl {

/// Completes the desired lists: display name and descriptions, the fixed
/// mail settings, and the members from member groups and addresses.
class ProcessorImpl : public syncer::Processor {
 public:
  ProcessorImpl(GroupManager& groups, KelUserManager& users, DistributionListManager& lists,
                GroupMembershipCache& memberships, KelUserAccountExistsCache& accounts)
      : groups(groups), users(users), lists(lists), memberships(memberships), accounts(accounts) {}

  std::string Description() override { return "Generates the DBLs from the yaml file"; }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  GroupManager& groups;
  KelUserManager& users;
  DistributionListManager& lists;
  GroupMembershipCache& memberships;
  KelUserAccountExistsCache& accounts;
};

}  // namespace ferroxctl::dbl

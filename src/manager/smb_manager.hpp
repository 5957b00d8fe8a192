#pragma once

#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class Console;
class DistributionListManager;
class KelUserManager;

/// Shared mailboxes, assembled from their accounts and security groups. Owns
/// no connection: the two managers belong to (and are torn down by) whoever
/// built them and must outlive it.
class SmbManager {
 public:
  SmbManager(DistributionListManager& dblManager, KelUserManager& userManager);

  /// The shared mailboxes of `orgPrefixes`, in the order of their accounts.
  /// An account without its security group is reported on `console` and
  /// skipped.
  Result<std::vector<entity::SharedMailbox>> List(const std::vector<std::string>& orgPrefixes,
                                                  Console& console);

 private:
  DistributionListManager* dblManager;
  KelUserManager* userManager;
};

/// Stores the two managers.
std::unique_ptr<SmbManager> NewSmbManager(DistributionListManager& dblManager,
                                          KelUserManager& userManager);

}  // namespace ferroxctl

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class DirectoryConnection;
class FerroxapiClient;
namespace iam {
class Client;
}

/// Distribution lists and shared-mailbox security groups: read from the
/// directory and the IAM web service, changed through IAM and provisioning.
class DistributionListManager {
 public:
  DistributionListManager(std::unique_ptr<iam::Client> iamAPIClient,
                          std::unique_ptr<DirectoryConnection> adClient,
                          std::unique_ptr<FerroxapiClient> ferroxClient);
  ~DistributionListManager();

  /// All of the organisation's lists, without shared-mailbox security groups.
  Result<std::vector<entity::AdDistributionList>> List();
  /// All security groups of shared mailboxes.
  Result<std::vector<entity::AdDistributionList>> ListSmbSecurityGroups();
  /// The first list whose "mail" is `email`, or nothing.
  Result<std::optional<entity::AdDistributionList>> GetByEmailFromAd(const std::string& email);
  /// The lists found by a list search with `searchStr` (a filter whose values are escaped).
  Result<std::vector<entity::AdDistributionList>> searchMailingLists(const std::string& searchStr);

  /// Closes the directory connection; IAM and provisioning stay usable.
  void TearDown();

 private:
  std::unique_ptr<iam::Client> iamAPIClient;
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<FerroxapiClient> ferroxClient;
};

/// Opens the directory, the IAM client, then the provisioning channel.
Result<std::unique_ptr<DistributionListManager>> NewDistributionListManager(
    const std::string& adUsername, const std::string& adPassword, const std::string& iamUsername,
    const std::string& iamPassword);

}  // namespace ferroxctl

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

/// Institution accounts and their mailboxes: read from the directory and the
/// IAM web service, changed through IAM and provisioning.
class KelUserManager {
 public:
  KelUserManager(std::unique_ptr<iam::Client> iamApiClient,
                 std::unique_ptr<FerroxapiClient> ferroxApiClient,
                 std::unique_ptr<DirectoryConnection> adClient);
  ~KelUserManager();

  /// The account named `username` ("cn"), or nothing.
  Result<std::optional<entity::KelUser>> GetFromAd(const std::string& username);
  /// Whether GetFromAd finds the account.
  Result<bool> CheckIfAccountExists(const std::string& kelid);
  /// The account whose "mail" or one of whose "proxyAddresses" is `email`, or nothing.
  Result<std::optional<entity::KelUser>> GetUserByEmail(const std::string& email);
  /// The mailbox of account `username`, or nothing.
  Result<std::optional<entity::Mailbox>> GetMailboxFromAd(const std::string& username);
  /// The mailboxes of accounts named "<prefix>-…", one search per prefix in order.
  Result<std::vector<entity::Mailbox>> ListMailboxes(const std::vector<std::string>& orgPrefixes);
  /// The mailboxes of the shared-mailbox accounts "smb-…-<prefix>" (not "smb-owner-…").
  Result<std::vector<entity::Mailbox>> ListSharedMailboxes(
      const std::vector<std::string>& orgPrefixes);

  /// Closes the directory connection; IAM and provisioning stay usable.
  void TearDown();

 private:
  std::unique_ptr<iam::Client> iamApiClient;
  std::unique_ptr<FerroxapiClient> ferroxApiClient;
  std::unique_ptr<DirectoryConnection> adClient;
};

/// Opens the IAM client, the provisioning channel, then the directory.
Result<std::unique_ptr<KelUserManager>> NewKelUserManager(const std::string& iamUsername,
                                                          const std::string& iamPassword,
                                                          const std::string& adUsername,
                                                          const std::string& adPassword);

}  // namespace ferroxctl

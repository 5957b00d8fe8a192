#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "manager/connections.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class DirectoryConnection;
class FerroxapiClient;

/// The organisation's mail contacts: read from the directory, changed
/// through the provisioning service.
class ContactManager {
 public:
  ContactManager(std::unique_ptr<DirectoryConnection> adClient,
                 std::unique_ptr<FerroxapiClient> ferroxApiClient, Options options);
  ~ContactManager();

  /// The contact whose "mail" is `email`, or nothing.
  Result<std::optional<entity::AdContact>> GetContact(const std::string& email);
  /// Contacts whose name contains one of `domains` (none: no contact).
  Result<std::vector<entity::AdContact>> ListContactOnDomains(
      const std::vector<std::string>& domains);
  /// The contacts the organisation manages ("managed by MORNA" in their description).
  Result<std::vector<entity::AdContact>> List();
  /// The lists that have `contact` as a member.
  Result<std::vector<entity::AdDistributionList>> GetDistributionListsForContact(
      const entity::Contact& contact);

  /// Closes the directory connection; the provisioning channel stays open.
  void TearDown();

  const Options& options() const { return options_; }

 private:
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<FerroxapiClient> ferroxApiClient;
  Options options_;
};

/// Opens the directory, then the provisioning channel; the first error is returned.
Result<std::unique_ptr<ContactManager>> NewContactManager(const std::string& adUsername,
                                                          const std::string& adPassword,
                                                          Options options);

}  // namespace ferroxctl

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "manager/connections.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class DirectoryConnection;

/// The organisation's mail contacts: read from the directory, changed
/// through the provisioning service.
class ContactManager {
 public:
  /// `ferroxWait`: how provisioning requests are awaited.
  ContactManager(std::unique_ptr<DirectoryConnection> adClient,
                 std::unique_ptr<FerroxapiClient> ferroxApiClient, Options options,
                 FerroxWait ferroxWait);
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

  // Changes go to the provisioning service with the caller's context; with
  // BlockOnFerroxRequests each request is awaited, otherwise the call
  // returns once it is queued, silently.

  /// Queues the creation of `contact`; refused before anything is sent when
  /// the directory holds a contact with its address ("Contact for this email
  /// address already exists and can not be created.\n").
  Result<void> CreateContact(grpc::ClientContext& ctx, const entity::Contact& contact);
  /// Queues a full edit of the contact whose address is `email` towards
  /// `contact` (aliases as differences to the directory's). Refused before
  /// anything is sent when the directory holds no such contact.
  Result<void> UpdateContact(grpc::ClientContext& ctx, const std::string& email,
                             const entity::Contact& contact);
  /// Queues the deletion of the contact whose address is `email`.
  Result<void> DeleteContact(grpc::ClientContext& ctx, const std::string& email);

  /// Closes the directory connection; the provisioning channel stays open.
  void TearDown();

  const Options& options() const { return options_; }

 private:
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<FerroxapiClient> ferroxApiClient;
  Options options_;
  FerroxWait ferroxWait;
};

/// Opens the directory, then the provisioning channel (both logging their
/// calls to `calls`); the first error is returned.
Result<std::unique_ptr<ContactManager>> NewContactManager(const std::string& adUsername,
                                                          const std::string& adPassword,
                                                          Options options, FerroxWait ferroxWait,
                                                          CallLog& calls = noCallLog());

}  // namespace ferroxctl

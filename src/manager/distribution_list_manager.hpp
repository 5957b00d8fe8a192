#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class DirectoryConnection;
namespace iam {
class Client;
struct MailingList;
}  // namespace iam

/// Distribution lists and shared-mailbox security groups: read from the
/// directory and the IAM web service, changed through IAM and provisioning.
class DistributionListManager {
 public:
  /// `ferroxWait`: how provisioning requests are awaited, and where the
  /// manager writes its notices.
  DistributionListManager(std::unique_ptr<iam::Client> iamAPIClient,
                          std::unique_ptr<DirectoryConnection> adClient,
                          std::unique_ptr<FerroxapiClient> ferroxClient, FerroxWait ferroxWait);
  ~DistributionListManager();

  /// All of the organisation's lists, without shared-mailbox security groups.
  Result<std::vector<entity::AdDistributionList>> List();
  /// All security groups of shared mailboxes.
  Result<std::vector<entity::AdDistributionList>> ListSmbSecurityGroups();
  /// The first list whose "mail" is `email`, or nothing.
  Result<std::optional<entity::AdDistributionList>> GetByEmailFromAd(const std::string& email);
  /// The lists found by a list search with `searchStr` (a filter whose values are escaped).
  Result<std::vector<entity::AdDistributionList>> searchMailingLists(const std::string& searchStr);

  /// The list named `name` from the IAM web service; nothing on 404 or on a
  /// 200 answer without JSON; other statuses fail in the IAM error format
  /// ("Get Mailing List").
  Result<std::optional<entity::AdDistributionList>> Get(const std::string& name);
  /// The provisioning edit that brings `currentList` (none: the list is new)
  /// to `targetList`, or nothing when none is needed. Fails for a change of
  /// the security-group setting or of the name.
  static Result<std::optional<fx::EditDistributionListMessage>> CreateEditDistributionListMessage(
      const std::optional<entity::AdDistributionList>& currentList,
      const entity::DistributionList& targetList);
  /// Queues the creation of `list` (refused when a list of its name exists);
  /// with `wait`, awaits the request.
  Result<void> Create(const entity::DistributionList& list, bool wait);
  /// Queues the edit of list `name` towards `list`, when one is needed.
  Result<void> Update(const std::string& name, const entity::DistributionList& list, bool wait);
  /// Removes every member, then queues the deletion; a list that does not
  /// exist is no error. When the deletion fails after members were removed,
  /// the list's name and those members are written out so they can be
  /// restored, and the deletion's error is returned.
  Result<void> Delete(const std::string& name, bool wait);
  /// Changes the members of list `name` ("add" or "del"); the request is sent
  /// also for no names. 202 is success when the audit trail acknowledges
  /// every name (see iam::CheckMemberChange).
  Result<void> modifyMembers(const std::string& name,
                             const std::vector<std::string>& memberIdentifiers,
                             const std::string& action);
  Result<void> AddMembers(const std::string& name,
                          const std::vector<std::string>& memberIdentifiers);
  Result<void> RemoveMembers(const std::string& name,
                             const std::vector<std::string>& memberIdentifiers);

  /// Closes the directory connection; IAM and provisioning stay usable.
  void TearDown();

 private:
  std::unique_ptr<iam::Client> iamAPIClient;
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<FerroxapiClient> ferroxClient;
  FerroxWait ferroxWait;
};

/// The list as the IAM web service describes it; absent keys read as empty.
entity::AdDistributionList iamMailingListToDistributionList(const iam::MailingList& list);

/// Opens the directory, the IAM client, then the provisioning channel; each
/// logs its calls to `calls`.
Result<std::unique_ptr<DistributionListManager>> NewDistributionListManager(
    const std::string& adUsername, const std::string& adPassword, const std::string& iamUsername,
    const std::string& iamPassword, FerroxWait ferroxWait, CallLog& calls = noCallLog());

}  // namespace ferroxctl

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class Console;
class DirectoryConnection;
namespace iam {
class Client;
}

/// The organisation's institution groups: listed from the directory, read
/// and changed through the IAM web service.
class KelGroupManager {
 public:
  /// `console`: where Delete writes its notice.
  KelGroupManager(std::unique_ptr<DirectoryConnection> adClient,
                  std::unique_ptr<iam::Client> iamClient, Console& console);
  ~KelGroupManager();

  /// The groups of the custom-groups container named "morna-…" or "MORNA-…".
  Result<std::vector<entity::AdKelGroup>> List();

  // Through the IAM web service. A status other than the one an operation
  // succeeds with fails in the IAM error format ("Iam method <name> return
  // error with status code …"); a transport failure comes back unchanged.

  /// The group named `groupIdentifier`, or nothing when the service does not
  /// know it (404) or answers 200 without a JSON body. Name "GetGroup".
  Result<std::optional<entity::AdKelGroup>> Get(const std::string& groupIdentifier);
  /// Creates a custom group with the record's name, description and targets
  /// (JSON null when it has none). Name "Create Group".
  Result<void> Create(const entity::KelGroup& data);
  /// Sets the description of group `identifier`; nothing else is sent.
  /// Name "Update Group".
  Result<void> Update(const std::string& identifier, const entity::KelGroup& data);
  /// Sends nothing: groups are never deleted, they run out in the IAM's
  /// recertification. Says so on standard error and succeeds.
  Result<void> Delete(const std::string& groupIdentifier);
  /// Adds the accounts ("add_forgiving"); nothing is sent for none. Name "Add Members".
  Result<void> AddMembers(const std::string& groupIdentifier,
                          const std::vector<std::string>& usernames);
  /// Removes the accounts ("del"); nothing is sent for none. Name "Remove Members".
  Result<void> RemoveMembers(const std::string& groupIdentifier,
                             const std::vector<std::string>& usernames);

  /// Closes the directory connection.
  void TearDown();

 private:
  std::unique_ptr<DirectoryConnection> adClient;
  std::unique_ptr<iam::Client> iamClient;
  Console& console;
};

/// Opens the directory, then the IAM client; both log their calls to `calls`.
Result<std::unique_ptr<KelGroupManager>> NewKelGroupManager(
    const std::string& adUsername, const std::string& adPassword, const std::string& iamUsername,
    const std::string& iamPassword, Console& console, CallLog& calls = noCallLog());

}  // namespace ferroxctl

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
struct Mailbox;
struct PersonaNew;
struct UpdateMailbox;
struct UserAccount;
}  // namespace iam

/// Institution accounts and their mailboxes: read from the directory and the
/// IAM web service, changed through IAM and provisioning.
class KelUserManager {
 public:
  /// `ferroxWait`: how provisioning requests are awaited, and where the
  /// manager writes its notices.
  KelUserManager(std::unique_ptr<iam::Client> iamApiClient,
                 std::unique_ptr<FerroxapiClient> ferroxApiClient,
                 std::unique_ptr<DirectoryConnection> adClient, FerroxWait ferroxWait);
  ~KelUserManager();

  /// The account from the IAM web service; nothing on 404 or on a 200 answer
  /// without JSON; other statuses fail in the IAM error format ("Get User").
  Result<std::optional<entity::KelUser>> Get(const std::string& username);
  /// The mailbox from the IAM web service, read as Get reads accounts ("Get Mailbox").
  Result<std::optional<entity::Mailbox>> GetMailbox(const std::string& username);
  /// Sets both passwords through the provisioning service. Without waiting it
  /// writes "WARNING: a ferrox request is still pending" and succeeds.
  Result<void> UpdatePasswords(const std::string& username, const std::string& ldapPassword,
                               const std::string& adPassword, bool wait);
  /// Grants the service named `service` (e.g. "LDAP") to the account.
  Result<void> GrantService(const std::string& username, const std::string& service);
  /// A new persona of the person whose account is `person`.
  Result<void> AddPersona(const std::string& person, const iam::PersonaNew& persona);
  /// Deletes the persona; an account the IAM web service does not know is no error.
  Result<void> RemovePersona(const std::string& username);
  /// Creates the mailbox with its first alias (or `Email` when it has none),
  /// then sets the other aliases and finally `Email` as the primary address.
  Result<void> CreateMailbox(const std::string& username, const entity::Mailbox& mailbox);
  /// Brings the mailbox to `desired`: through the IAM web service when it
  /// only sets values and adds addresses that end up primary, otherwise (and
  /// for a disabled mailbox) through the provisioning service.
  Result<void> UpdateMailbox(const std::string& username, const entity::Mailbox& desired,
                             bool wait);

  /// The account named `username` ("cn"), or nothing.
  Result<std::optional<entity::KelUser>> GetFromAd(const std::string& username);
  /// GetFromAd of every name, in order, with one search per
  /// `kAccountsPerSearch` names instead of one per name. A name whose answer
  /// the combined search cannot settle exactly as GetFromAd would (one that
  /// is not plain ASCII, one two accounts answer, a search whose entries do
  /// not all plainly name one of its names) is asked on its own.
  Result<std::vector<std::optional<entity::KelUser>>> GetManyFromAd(
      const std::vector<std::string>& usernames);
  static constexpr std::size_t kAccountsPerSearch = 100;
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
  Result<void> mailboxIamUpdate(const std::string& username, const iam::UpdateMailbox& update);
  Result<void> sendEditMailbox(const fx::EditMailboxMessage& request, bool wait);

  std::unique_ptr<iam::Client> iamApiClient;
  std::unique_ptr<FerroxapiClient> ferroxApiClient;
  std::unique_ptr<DirectoryConnection> adClient;
  FerroxWait ferroxWait;
};

/// The account as the IAM web service describes it; absent keys read as empty.
entity::KelUser iamApiUserToUser(const iam::UserAccount& user);
/// The mailbox as the IAM web service describes it; absent keys read as
/// empty, quota and visibility by the IAM conventions.
entity::Mailbox iamApiMailboxToMailbox(const iam::Mailbox& mailbox);

/// Opens the IAM client, the provisioning channel, then the directory; each
/// logs its calls to `calls`.
Result<std::unique_ptr<KelUserManager>> NewKelUserManager(
    const std::string& iamUsername, const std::string& iamPassword, const std::string& adUsername,
    const std::string& adPassword, FerroxWait ferroxWait, CallLog& calls = noCallLog());

}  // namespace ferroxctl

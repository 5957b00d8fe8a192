#include "manager/kel_user_manager.hpp"

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/ldap_escape.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"

namespace ferroxctl {

KelUserManager::KelUserManager(std::unique_ptr<iam::Client> iamApiClient,
                               std::unique_ptr<FerroxapiClient> ferroxApiClient,
                               std::unique_ptr<DirectoryConnection> adClient)
    : iamApiClient(std::move(iamApiClient)),
      ferroxApiClient(std::move(ferroxApiClient)),
      adClient(std::move(adClient)) {}

KelUserManager::~KelUserManager() = default;

namespace {

template <typename T, typename Convert>
Result<std::optional<T>> firstAccount(DirectoryConnection& conn, const std::string& filter,
                                      Convert convert) {
  auto entry = getUserAccountEntryFromAd(conn, filter);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::optional<T>();
  return std::optional<T>(convert(**entry));
}

std::string cnIs(const std::string& username) { return "(cn=" + escapeFilterValue(username) + ")"; }

}  // namespace

Result<std::optional<entity::KelUser>> KelUserManager::GetFromAd(const std::string& username) {
  return firstAccount<entity::KelUser>(*adClient, cnIs(username), ldapEntryToKelUser);
}

Result<bool> KelUserManager::CheckIfAccountExists(const std::string& kelid) {
  auto user = GetFromAd(kelid);
  if (!user) return std::unexpected(user.error());
  return user->has_value();
}

Result<std::optional<entity::KelUser>> KelUserManager::GetUserByEmail(const std::string& email) {
  std::string value = escapeFilterValue(email);
  return firstAccount<entity::KelUser>(
      *adClient, "(|(mail=" + value + ")(proxyAddresses=" + value + "))", ldapEntryToKelUser);
}

Result<std::optional<entity::Mailbox>> KelUserManager::GetMailboxFromAd(
    const std::string& username) {
  return firstAccount<entity::Mailbox>(*adClient, cnIs(username), ldapEntryToMailbox);
}

Result<std::vector<entity::Mailbox>> KelUserManager::ListMailboxes(
    const std::vector<std::string>& orgPrefixes) {
  std::vector<entity::Mailbox> mailboxes;
  for (const auto& prefix : orgPrefixes) {
    auto entries =
        getUserAccountEntriesFromAd(*adClient, "(cn=" + escapeFilterValue(prefix) + "-*)");
    if (!entries) return std::unexpected(entries.error());
    for (const auto& e : *entries) mailboxes.push_back(ldapEntryToMailbox(e));
  }
  return mailboxes;
}

Result<std::vector<entity::Mailbox>> KelUserManager::ListSharedMailboxes(
    const std::vector<std::string>& orgPrefixes) {
  std::string filter = "(|";
  for (const auto& prefix : orgPrefixes)
    filter += "(&(cn=smb-*-" + escapeFilterValue(prefix) + ")(!(cn=smb-owner-*)))";
  filter += ")";
  auto entries = getUserAccountEntriesFromAd(*adClient, filter);
  if (!entries) return std::unexpected(entries.error());
  std::vector<entity::Mailbox> mailboxes;
  mailboxes.reserve(entries->size());
  for (const auto& e : *entries) mailboxes.push_back(ldapEntryToMailbox(e));
  return mailboxes;
}

void KelUserManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<KelUserManager>> NewKelUserManager(const std::string& iamUsername,
                                                          const std::string& iamPassword,
                                                          const std::string& adUsername,
                                                          const std::string& adPassword) {
  auto iamClient = getIamApiClient(iamUsername, iamPassword);
  if (!iamClient) return std::unexpected(iamClient.error());
  auto ferrox = manager::getFerroxClient();
  if (!ferrox) return std::unexpected(ferrox.error());
  auto ad = getAdConnection(adUsername, adPassword);
  if (!ad) return std::unexpected(ad.error());
  return std::make_unique<KelUserManager>(std::move(*iamClient), std::move(*ferrox),
                                          std::move(*ad));
}

}  // namespace ferroxctl

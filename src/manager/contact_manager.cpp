#include "manager/contact_manager.hpp"

#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/ldap_escape.hpp"
#include "servis/morna/ferroxapi/client.hpp"

namespace ferroxctl {

ContactManager::ContactManager(std::unique_ptr<DirectoryConnection> adClient,
                               std::unique_ptr<FerroxapiClient> ferroxApiClient, Options options)
    : adClient(std::move(adClient)),
      ferroxApiClient(std::move(ferroxApiClient)),
      options_(options) {}

ContactManager::~ContactManager() = default;

Result<std::optional<entity::AdContact>> ContactManager::GetContact(const std::string& email) {
  auto found = searchContactsThroughLdap(*adClient, "(mail=" + escapeFilterValue(email) + ")");
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<entity::AdContact>();
  return std::optional<entity::AdContact>(std::move(found->front()));
}

Result<std::vector<entity::AdContact>> ContactManager::ListContactOnDomains(
    const std::vector<std::string>& domains) {
  std::string filter = "(|";
  for (const auto& d : domains) filter += "(cn=*" + escapeFilterValue(d) + "*)";
  filter += ")";
  return searchContactsThroughLdap(*adClient, filter);
}

Result<std::vector<entity::AdContact>> ContactManager::List() {
  return searchContactsThroughLdap(*adClient, "(description=*managed by MORNA*)");
}

Result<std::vector<entity::AdDistributionList>> ContactManager::GetDistributionListsForContact(
    const entity::Contact& contact) {
  return searchMailingListThroughLdap(
      *adClient, "(member=" + escapeFilterValue(contactDn(contact.Email)) + ")");
}

void ContactManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<ContactManager>> NewContactManager(const std::string& adUsername,
                                                          const std::string& adPassword,
                                                          Options options) {
  auto ad = getAdConnection(adUsername, adPassword);
  if (!ad) return std::unexpected(ad.error());
  auto ferrox = manager::getFerroxClient();
  if (!ferrox) return std::unexpected(ferrox.error());
  return std::make_unique<ContactManager>(std::move(*ad), std::move(*ferrox), options);
}

}  // namespace ferroxctl

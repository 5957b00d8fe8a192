#include "manager/distribution_list_manager.hpp"

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/ldap_escape.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"

namespace ferroxctl {

DistributionListManager::DistributionListManager(std::unique_ptr<iam::Client> iamAPIClient,
                                                 std::unique_ptr<DirectoryConnection> adClient,
                                                 std::unique_ptr<FerroxapiClient> ferroxClient)
    : iamAPIClient(std::move(iamAPIClient)),
      adClient(std::move(adClient)),
      ferroxClient(std::move(ferroxClient)) {}

DistributionListManager::~DistributionListManager() = default;

Result<std::vector<entity::AdDistributionList>> DistributionListManager::searchMailingLists(
    const std::string& searchStr) {
  return searchMailingListThroughLdap(*adClient, searchStr);
}

Result<std::vector<entity::AdDistributionList>> DistributionListManager::List() {
  return searchMailingLists("(&(cn=morna-*)(!(cn=morna-smb*)))");
}

Result<std::vector<entity::AdDistributionList>> DistributionListManager::ListSmbSecurityGroups() {
  return searchMailingLists("(cn=morna-smb*)");
}

Result<std::optional<entity::AdDistributionList>> DistributionListManager::GetByEmailFromAd(
    const std::string& email) {
  auto found = searchMailingLists("(mail=" + escapeFilterValue(email) + ")");
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<entity::AdDistributionList>();
  return std::optional<entity::AdDistributionList>(std::move(found->front()));
}

void DistributionListManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<DistributionListManager>> NewDistributionListManager(
    const std::string& adUsername, const std::string& adPassword, const std::string& iamUsername,
    const std::string& iamPassword) {
  auto ad = getAdConnection(adUsername, adPassword);
  if (!ad) return std::unexpected(ad.error());
  auto iamClient = getIamApiClient(iamUsername, iamPassword);
  if (!iamClient) return std::unexpected(iamClient.error());
  auto ferrox = manager::getFerroxClient();
  if (!ferrox) return std::unexpected(ferrox.error());
  return std::make_unique<DistributionListManager>(std::move(*iamClient), std::move(*ad),
                                                   std::move(*ferrox));
}

}  // namespace ferroxctl

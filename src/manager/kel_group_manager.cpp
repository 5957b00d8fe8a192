#include "manager/kel_group_manager.hpp"

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "openapi/iam/client.hpp"

namespace ferroxctl {

KelGroupManager::KelGroupManager(std::unique_ptr<DirectoryConnection> adClient,
                                 std::unique_ptr<iam::Client> iamClient)
    : adClient(std::move(adClient)), iamClient(std::move(iamClient)) {}

KelGroupManager::~KelGroupManager() = default;

Result<std::vector<entity::AdKelGroup>> KelGroupManager::List() {
  auto entries = adClient->Search({customGroupsContainer(), LdapScope::OneLevel,
                                   "(|(cn=morna-*)(cn=MORNA-*))", GeneralAdFields()});
  if (!entries) return std::unexpected(entries.error());
  std::vector<entity::AdKelGroup> groups;
  groups.reserve(entries->size());
  for (const auto& e : *entries) groups.push_back(ldapEntryToGroup(e));
  return groups;
}

void KelGroupManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<KelGroupManager>> NewKelGroupManager(const std::string& adUsername,
                                                            const std::string& adPassword,
                                                            const std::string& iamUsername,
                                                            const std::string& iamPassword) {
  auto ad = getAdConnection(adUsername, adPassword);
  if (!ad) return std::unexpected(ad.error());
  auto iamClient = getIamApiClient(iamUsername, iamPassword);
  if (!iamClient) return std::unexpected(iamClient.error());
  return std::make_unique<KelGroupManager>(std::move(*ad), std::move(*iamClient));
}

}  // namespace ferroxctl

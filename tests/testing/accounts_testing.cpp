#include "testing/accounts_testing.hpp"

#include <stdexcept>

#include "fake/provisioning_directory.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

ferroxsandbox::DirectoryInstance directoryOf(const PrivateSlapd& slapd) {
  auto dir = ferroxsandbox::DirectoryInstance::load(
      slapd.info().dir + "/instance.json", requiredEnv("FERROXCTL_SANDBOX_STATE") + "/pki/ca.pem");
  if (!dir) throw std::runtime_error(dir.error().message);
  return *dir;
}

void carryOutIn(ferroxsandbox::FerroxapiService& service,
                const ferroxsandbox::DirectoryInstance& directory) {
  // Shared, so the executor below keeps it alive after this function returns. The lambda holds its
  // own copy of the directory, so the caller's may go first.
  auto applier = std::make_shared<ferroxsandbox::ProvisioningDirectory>(
      [directory] { return ferroxctl::Result<ferroxsandbox::DirectoryInstance>(directory); });
  service.setExecutor([applier](const morna::ferroxapi::RequestInformationMessage& r) {
    return applier->apply(r);
  });
}

std::unique_ptr<ferroxctl::KelUserManager> accountManager(
    IamStandIn& iam, ferroxsandbox::FerroxapiService& ferrox,
    std::unique_ptr<ferroxctl::DirectoryConnection> ad, ferroxctl::FerroxWait wait) {
  namespace iamc = ferroxctl::iam;
  auto client = iamc::NewClient(
      iam.origin(), {iamc::WithBaseURL(iam.origin() + "/iam-ws-legacy"),
                     iamc::WithRequestEditorFn(iamc::acceptJsonWithBasicAuth("u", "p"))});
  auto ferroxClient = ferroxctl::NewFerroxapiClient(ferrox.address());
  // Must come before the dereferences below. One message covers all three parts, so it does not
  // tell which was absent.
  if (!client || !ferroxClient || !ad)
    throw std::runtime_error("could not build the account manager");
  return std::make_unique<ferroxctl::KelUserManager>(std::move(*client), std::move(*ferroxClient),
                                                     std::move(ad), std::move(wait));
}

}  // namespace ferroxtest

/*
 * Builds the clients for the IAM web service and the provisioning service, reading each address
 * from the current settings when called.
 */
#include "manager/connections.hpp"

#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/settings.hpp"

namespace ferroxctl {

Result<std::unique_ptr<iam::Client>> getIamApiClient(const std::string& username,
                                                     const std::string& password, CallLog& calls) {
  const std::string& origin = settings().iamOrigin;
  return iam::NewClient(origin,
                        {iam::WithBaseURL(origin + "/iam-ws-legacy"),
                         iam::WithRequestEditorFn(iam::acceptJsonWithBasicAuth(username, password)),
                         iam::WithCallLog(calls)});
}

namespace manager {

Result<std::unique_ptr<FerroxapiClient>> getFerroxClient(CallLog& calls) {
  return NewFerroxapiClient(settings().provisioningAddress, calls);
}

}  // namespace manager
}  // namespace ferroxctl

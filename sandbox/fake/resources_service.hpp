#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake/call_delay.hpp"
#include "fake/grpc_server.hpp"
#include "fake/service.hpp"
#include "rud/resources/resources.pb.h"

namespace ferroxsandbox {

/// The organisation's Resources registry: CreateResource with the service's
/// field rules (INVALID_ARGUMENT naming the field), names assigned as
/// "resources/<n>". Every call needs a bearer token that `verify` accepts.
/// TLS by default; plaintext when `listen.tls` is false (the tool's insecure
/// import talks to such a server).
class ResourcesService : public GrpcFakeService {
 public:
  ResourcesService(TokenVerifier verify, GrpcListen listen = {}, std::string orgPrefix = "morna");
  ~ResourcesService() override;

  std::string name() const override { return "resources"; }  // setting resourcesAddress

  /// The resources created so far, with their assigned names, in order.
  std::vector<rud::resources::Resource> created() const;
  /// Keeps `file` (e.g. STATE/resources/created.json) holding the created
  /// resources as a JSON array of the messages' JSON form, rewritten after
  /// every create, so a demo or test outside this process can read the registry.
  void setRegistryFile(const std::string& file);
  /// The pause before every answer (none by default).
  CallDelay& callDelay();

  class Impl;

 private:
  grpc::Service& implementation() override;
  std::unique_ptr<Impl> impl_;
};

/// The first rule `request` breaks ("display_name: ..."), or empty.
std::string resourceRuleViolation(const rud::resources::CreateResourceRequest& request,
                                  const std::string& orgPrefix);

}  // namespace ferroxsandbox

#pragma once

#include <memory>
#include <string>

#include "rud/resources/resources.grpc.pb.h"
#include "servis/grpc_channel.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace grpc {
class ChannelInterface;
class ClientContext;
}  // namespace grpc

namespace ferroxctl {

/// The Resources service client; the context is passed on unchanged.
class ResourcesClient {
 public:
  explicit ResourcesClient(std::shared_ptr<grpc::ChannelInterface> channel);
  /// The created resource, with the name the service assigned.
  Result<rud::resources::Resource> CreateResource(
      grpc::ClientContext& ctx, const rud::resources::CreateResourceRequest& request);

  /// Each call's deadline unless its context sets one.
  CallLimits Limits{"the Resources service"};
  /// Where every call is logged: the method and the resource's owner and name.
  CallLog* Calls = &noCallLog();

 private:
  std::unique_ptr<rud::resources::Resources::StubInterface> stub_;
};

/// A Resources client to host:port: over TLS like getPeopleClient, or with
/// `insecure` without any transport security, which is refused unless the
/// address names this machine (localhost, 127.0.0.1 or [::1]). The dial does
/// not wait. Its calls are logged to `calls`.
Result<std::unique_ptr<ResourcesClient>> NewResourcesClient(const std::string& address,
                                                            bool insecure,
                                                            CallLog& calls = noCallLog());

}  // namespace ferroxctl

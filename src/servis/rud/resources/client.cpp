#include "servis/rud/resources/client.hpp"

#include <grpcpp/channel.h>

#include "servis/grpc_call.hpp"

namespace ferroxctl {
namespace {

// Whether a gRPC target "host:port" names this machine. Any other form (a
// resolver scheme, a name that merely starts like "localhost") does not.
bool namesThisMachine(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = address.substr(0, colon);
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace

ResourcesClient::ResourcesClient(std::shared_ptr<grpc::ChannelInterface> channel)
    : stub_(rud::resources::Resources::NewStub(std::move(channel))) {}

Result<rud::resources::Resource> ResourcesClient::CreateResource(
    grpc::ClientContext& ctx, const rud::resources::CreateResourceRequest& request) {
  return unaryCall(*stub_, &rud::resources::Resources::StubInterface::CreateResource, ctx, request);
}

Result<std::unique_ptr<ResourcesClient>> NewResourcesClient(const std::string& address,
                                                            bool insecure) {
  // Every call carries the operator's bearer token: without TLS it would
  // cross the network readable to anyone on the way.
  if (insecure && !namesThisMachine(address))
    return fail("insecure (plaintext) can only be used on localhost, not toward {}", address);
  auto channel = insecure ? dialPlaintext(address) : dialTls(address);
  if (!channel) return std::unexpected(channel.error());
  return std::make_unique<ResourcesClient>(std::move(*channel));
}

}  // namespace ferroxctl

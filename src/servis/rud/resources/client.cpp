#include "servis/rud/resources/client.hpp"

#include <grpcpp/channel.h>

#include "servis/grpc_call.hpp"

namespace ferroxctl {

ResourcesClient::ResourcesClient(std::shared_ptr<grpc::ChannelInterface> channel)
    : stub_(rud::resources::Resources::NewStub(std::move(channel))) {}

Result<rud::resources::Resource> ResourcesClient::CreateResource(
    grpc::ClientContext& ctx, const rud::resources::CreateResourceRequest& request) {
  return unaryCall(*stub_, &rud::resources::Resources::StubInterface::CreateResource, ctx, request);
}

Result<std::unique_ptr<ResourcesClient>> NewResourcesClient(const std::string& address,
                                                            bool insecure) {
  auto channel = insecure ? dialPlaintext(address) : dialTls(address);
  if (!channel) return std::unexpected(channel.error());
  return std::make_unique<ResourcesClient>(std::move(*channel));
}

}  // namespace ferroxctl

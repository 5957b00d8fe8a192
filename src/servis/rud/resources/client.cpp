/*
 * Creates resources at the Resources service over gRPC, with the channel chosen when the client is
 * made. NewResourcesClient first settles whether plaintext is allowed for the address, then dials
 * and attaches the log that CreateResource reports to.
 */
#include "servis/rud/resources/client.hpp"

#include <grpcpp/channel.h>

#include "servis/grpc_call.hpp"

namespace ferroxctl {
ResourcesClient::ResourcesClient(std::shared_ptr<grpc::ChannelInterface> channel)
    : stub_(rud::resources::Resources::NewStub(std::move(channel))) {}

Result<rud::resources::Resource> ResourcesClient::CreateResource(
    grpc::ClientContext& ctx, const rud::resources::CreateResourceRequest& request) {
  const auto& resource = request.resource();
  // The log entry joins owner and display name with a space; an unset field leaves its side of the
  // space empty.
  return unaryCall(*stub_, &rud::resources::Resources::StubInterface::CreateResource, ctx, request,
                   Limits,
                   CallTimer(*Calls, "Resources", "CreateResource",
                             resource.owner_group() + " " + resource.display_name()));
}

Result<std::unique_ptr<ResourcesClient>> NewResourcesClient(const std::string& address,
                                                            bool insecure, CallLog& calls) {
  // Every call carries the operator's bearer token: without TLS it would
  // cross the network readable to anyone on the way.
  if (insecure && !namesThisMachine(address))
    return fail("insecure (plaintext) can only be used on localhost, not toward {}", address);
  // Plaintext is reached only after the check above. With `insecure` false that check is skipped,
  // so a remote host is accepted over TLS.
  auto channel = insecure ? dialPlaintext(address) : dialTls(address);
  if (!channel) return std::unexpected(channel.error());
  auto client = std::make_unique<ResourcesClient>(std::move(*channel));
  client->Calls = &calls;
  return client;
}

}  // namespace ferroxctl

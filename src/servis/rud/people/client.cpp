/*
 * Reads groups and users from the People service over gRPC. Each method passes its request and the
 * caller's context to unaryCall, together with the shared Limits and a CallTimer that names the
 * call and its object for the log. getPeopleClient dials over TLS and attaches the log before it
 * hands the client out.
 */
#include "servis/rud/people/client.hpp"

#include <fmt/format.h>
#include <grpcpp/channel.h>

#include "servis/grpc_call.hpp"

namespace ferroxctl {

using Stub = rud::people::People::StubInterface;

namespace {

// A first page has no token and is logged with an empty object; token "abc" gives "page abc".
std::string page(const std::string& token) { return token.empty() ? "" : "page " + token; }

}  // namespace

// The generated stub shares ownership of the channel, so the client need not store it separately.
PeopleClient::PeopleClient(std::shared_ptr<grpc::ChannelInterface> channel)
    : stub_(rud::people::People::NewStub(std::move(channel))) {}

Result<rud::people::ListGroupsResponse> PeopleClient::ListGroups(
    grpc::ClientContext& ctx, const rud::people::ListGroupsRequest& request) {
  return unaryCall(*stub_, &Stub::ListGroups, ctx, request, Limits,
                   CallTimer(*Calls, "People", "ListGroups", page(request.page_token())));
}
Result<rud::people::Group> PeopleClient::GetGroup(grpc::ClientContext& ctx,
                                                  const rud::people::GetGroupRequest& request) {
  return unaryCall(*stub_, &Stub::GetGroup, ctx, request, Limits,
                   CallTimer(*Calls, "People", "GetGroup", request.name()));
}
Result<rud::people::BatchGetGroupResponse> PeopleClient::BatchGetGroup(
    grpc::ClientContext& ctx, const rud::people::BatchGetGroupRequest& request) {
  // A batch is logged by its size, since its names could make a very long entry. Names given twice
  // count twice.
  return unaryCall(
      *stub_, &Stub::BatchGetGroup, ctx, request, Limits,
      CallTimer(*Calls, "People", "BatchGetGroup", fmt::format("{} groups", request.names_size())));
}
Result<rud::people::ListUsersResponse> PeopleClient::ListUsers(
    grpc::ClientContext& ctx, const rud::people::ListUsersRequest& request) {
  return unaryCall(*stub_, &Stub::ListUsers, ctx, request, Limits,
                   CallTimer(*Calls, "People", "ListUsers", page(request.page_token())));
}
Result<rud::people::User> PeopleClient::GetUser(grpc::ClientContext& ctx,
                                                const rud::people::GetUserRequest& request) {
  return unaryCall(*stub_, &Stub::GetUser, ctx, request, Limits,
                   CallTimer(*Calls, "People", "GetUser", request.name()));
}

Result<std::unique_ptr<PeopleClient>> getPeopleClient(const std::string& address, CallLog& calls) {
  auto channel = dialTls(address);
  if (!channel) return std::unexpected(channel.error());
  auto client = std::make_unique<PeopleClient>(std::move(*channel));
  // Only the pointer is stored: the log must live at least as long as the client uses it.
  client->Calls = &calls;
  return client;
}

}  // namespace ferroxctl

#pragma once

#include <memory>
#include <string>

#include "rud/people/people.grpc.pb.h"
#include "servis/grpc_channel.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace grpc {
class ChannelInterface;
class ClientContext;
}  // namespace grpc

namespace ferroxctl {

/// The People service client. Every call takes the caller's context as it is
/// (credentials included) and returns the service's error unchanged.
class PeopleClient {
 public:
  explicit PeopleClient(std::shared_ptr<grpc::ChannelInterface> channel);
  Result<rud::people::ListGroupsResponse> ListGroups(grpc::ClientContext& ctx,
                                                     const rud::people::ListGroupsRequest& request);
  Result<rud::people::Group> GetGroup(grpc::ClientContext& ctx,
                                      const rud::people::GetGroupRequest& request);
  Result<rud::people::BatchGetGroupResponse> BatchGetGroup(
      grpc::ClientContext& ctx, const rud::people::BatchGetGroupRequest& request);
  Result<rud::people::ListUsersResponse> ListUsers(grpc::ClientContext& ctx,
                                                   const rud::people::ListUsersRequest& request);
  Result<rud::people::User> GetUser(grpc::ClientContext& ctx,
                                    const rud::people::GetUserRequest& request);

  /// Each call's deadline unless its context sets one.
  CallLimits Limits{"the People service"};
  /// Where every call is logged: the method and the group, user or page asked for.
  CallLog* Calls = &noCallLog();

 private:
  std::unique_ptr<rud::people::People::StubInterface> stub_;
};

/// A People client over TLS to host:port (system roots, host as server name).
/// The dial does not wait: an unreachable server is the first call's error.
/// Its calls are logged to `calls`.
Result<std::unique_ptr<PeopleClient>> getPeopleClient(const std::string& address,
                                                      CallLog& calls = noCallLog());

}  // namespace ferroxctl

#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "servis/grpc_channel.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// One unary call through a generated stub; a failed status becomes its
/// statusError text, unchanged otherwise.
template <typename Stub, typename Request, typename Reply>
Result<Reply> unaryCall(Stub& stub,
                        grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                        grpc::ClientContext& ctx, const Request& request) {
  Reply reply;
  grpc::Status status = (stub.*method)(&ctx, request, &reply);
  if (!status.ok()) return std::unexpected(statusError(status));
  return reply;
}

}  // namespace ferroxctl

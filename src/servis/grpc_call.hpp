#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include <chrono>

#include "servis/grpc_channel.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// One unary call through a generated stub, held to `limits.deadline` unless
/// `ctx` has a deadline already; a failed status becomes callError's text.
/// `timer`, started as the call is made, logs it when it ends.
template <typename Stub, typename Request, typename Reply>
Result<Reply> unaryCall(Stub& stub,
                        grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                        grpc::ClientContext& ctx, const Request& request, const CallLimits& limits,
                        CallTimer timer) {
  if (ctx.deadline() == std::chrono::system_clock::time_point::max())
    ctx.set_deadline(std::chrono::system_clock::now() + limits.deadline);
  Reply reply;
  grpc::Status status = (stub.*method)(&ctx, request, &reply);
  Result<Reply> answer = status.ok() ? Result<Reply>(std::move(reply))
                                     : Result<Reply>(std::unexpected(callError(status, limits)));
  timer.done(answer);
  return answer;
}

}  // namespace ferroxctl

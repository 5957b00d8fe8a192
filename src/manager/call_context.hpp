#pragma once

#include <functional>
#include <memory>

namespace grpc {
class ClientContext;
}

namespace ferroxctl {

/// Makes the context of one service call. A gRPC context serves a single
/// call, so the People and Resources managers take a fresh one for every call
/// they make; in the program that is AuthenticatedContexts (bearer token),
/// handed in by the factories.
using CallContexts = std::function<std::unique_ptr<grpc::ClientContext>()>;

}  // namespace ferroxctl

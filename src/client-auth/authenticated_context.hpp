#pragma once

#include <memory>

namespace grpc {
class ClientContext;
}

namespace ferroxctl {

/// A fresh call context for one People or Resources call, carrying exactly one
/// "authorization" entry "Bearer <access token>" from the authenticator slot.
/// On a sign-in failure it prints the error and ends the process with status 1.
std::unique_ptr<grpc::ClientContext> AuthenticatedContext();

}  // namespace ferroxctl

#pragma once

#include <functional>
#include <memory>

namespace grpc {
class ClientContext;
}

namespace ferroxctl {

class Console;

/// A fresh call context for one People or Resources call, carrying exactly one
/// "authorization" entry "Bearer <access token>" from the authenticator slot.
/// On a sign-in failure it prints the error on `console` and ends the process
/// with status 1.
std::unique_ptr<grpc::ClientContext> AuthenticatedContext(Console& console);

/// Makes AuthenticatedContext(console) for every call, for the managers'
/// `CallContexts`; `console` must outlive it.
std::function<std::unique_ptr<grpc::ClientContext>()> AuthenticatedContexts(Console& console);

}  // namespace ferroxctl

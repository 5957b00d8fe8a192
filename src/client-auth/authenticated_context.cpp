#include "client-auth/authenticated_context.hpp"

#include <grpcpp/client_context.h>

#include <ostream>

#include "client-auth/authenticator.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {

std::unique_ptr<grpc::ClientContext> AuthenticatedContext(Console& console) {
  auto response = clientauth::Keycloak().Authenticate({});
  if (!response) {
    console.out() << response.error().message << "\n";
    exitProcess(1);
  }
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->AddMetadata("authorization", "Bearer " + response->AccessToken);
  return ctx;
}

std::function<std::unique_ptr<grpc::ClientContext>()> AuthenticatedContexts(Console& console) {
  return [&console] { return AuthenticatedContext(console); };
}

}  // namespace ferroxctl

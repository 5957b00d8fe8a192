#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service.hpp"
#include "support/error.hpp"

namespace grpc {
class Server;
class ServerContext;
class Service;
class Status;
}  // namespace grpc

namespace ferroxsandbox {

/// Decides whether an access token was issued by the sandbox sign-in server.
using TokenVerifier = std::function<bool(std::string_view token)>;

/// How a simulated gRPC service listens.
struct GrpcListen {
  std::string host = "127.0.0.1";
  int port = 0;      // 0: a free port
  bool tls = true;   // with the sandbox server certificate, else plaintext
};

/// A running gRPC server on loopback for one service implementation.
class GrpcServer {
 public:
  /// Starts serving `service` (kept by the caller, must outlive the server).
  static ferroxctl::Result<std::unique_ptr<GrpcServer>> start(grpc::Service& service,
                                                              const GrpcListen& listen,
                                                              const SandboxContext& ctx);
  ~GrpcServer();
  /// host:port that clients dial.
  std::string address() const;
  void stop();

 private:
  GrpcServer() = default;
  std::unique_ptr<grpc::Server> server_;
  std::string host_;
  int port_ = 0;
};

/// OK when the call carries exactly one "authorization" entry "Bearer <token>"
/// whose token `verify` accepts, else UNAUTHENTICATED.
grpc::Status checkBearer(const grpc::ServerContext& call, const TokenVerifier& verify);

}  // namespace ferroxsandbox

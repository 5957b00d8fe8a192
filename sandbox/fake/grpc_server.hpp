#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fake/service.hpp"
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
  int port = 0;     // 0: a free port
  bool tls = true;  // with the sandbox server certificate, else plaintext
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

/// A simulated outside system that is one gRPC service: starts its server on
/// start() and reports its address under one setting name.
class GrpcFakeService : public FakeService {
 public:
  /// Returns {settingName: host:port}.
  ferroxctl::Result<nlohmann::json> start(const SandboxContext& ctx) override;
  void stop() override;
  /// host:port once started.
  std::string address() const;

 protected:
  GrpcFakeService(GrpcListen listen, std::string settingName);
  ~GrpcFakeService() override;
  /// The generated service implementation (owned by the subclass, whose
  /// destructor must call stop() first).
  virtual grpc::Service& implementation() = 0;

 private:
  GrpcListen listen_;
  std::string settingName_;
  std::unique_ptr<GrpcServer> server_;
};

/// OK when the call carries exactly one "authorization" entry "Bearer <token>"
/// whose token `verify` accepts, else UNAUTHENTICATED.
grpc::Status checkBearer(const grpc::ServerContext& call, const TokenVerifier& verify);

}  // namespace ferroxsandbox

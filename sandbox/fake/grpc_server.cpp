/*
 * Runs one gRPC service on its own server and reports the address it got. GrpcFakeService::start()
 * hands the subclass's implementation to GrpcServer::start(), which picks the credentials, binds
 * the port and starts serving. checkBearer() stands apart from this and judges the metadata of a
 * single call.
 */
#include "fake/grpc_server.hpp"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>

#include "support/files.hpp"

namespace ferroxsandbox {

ferroxctl::Result<std::unique_ptr<GrpcServer>> GrpcServer::start(grpc::Service& service,
                                                                 const GrpcListen& listen,
                                                                 const SandboxContext& ctx) {
  std::shared_ptr<grpc::ServerCredentials> creds = grpc::InsecureServerCredentials();
  if (listen.tls) {
    auto cert = ferroxctl::readFile(ctx.serverCertFile);
    if (!cert) return std::unexpected(cert.error());
    auto key = ferroxctl::readFile(ctx.serverKeyFile);
    if (!key) return std::unexpected(key.error());
    grpc::SslServerCredentialsOptions tls;
    // The pair takes the private key first and the certificate second.
    tls.pem_key_cert_pairs.push_back({*key, *cert});
    creds = grpc::SslServerCredentials(tls);
  }
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<GrpcServer> s(new GrpcServer());
  s->host_ = listen.host;
  grpc::ServerBuilder builder;
  // gRPC writes the bound port through this pointer when the server starts, so with port 0 in
  // `listen` address() still reports the real one.
  builder.AddListeningPort(listen.host + ":" + std::to_string(listen.port), creds, &s->port_);
  builder.RegisterService(&service);
  s->server_ = builder.BuildAndStart();
  // A failed start shows as a null server or as a port left at 0.
  if (!s->server_ || s->port_ == 0)
    return ferroxctl::fail("cannot listen on {}:{}", listen.host, listen.port);
  return s;
}

GrpcServer::~GrpcServer() { stop(); }

std::string GrpcServer::address() const { return host_ + ":" + std::to_string(port_); }

// Shutdown() ends the serving and Wait() blocks until it is over. The reset makes a second call do
// nothing, as when the destructor follows an explicit stop().
void GrpcServer::stop() {
  if (server_) {
    server_->Shutdown();
    server_->Wait();
    server_.reset();
  }
}

GrpcFakeService::GrpcFakeService(GrpcListen listen, std::string settingName)
    : listen_(std::move(listen)), settingName_(std::move(settingName)) {}
GrpcFakeService::~GrpcFakeService() = default;

ferroxctl::Result<nlohmann::json> GrpcFakeService::start(const SandboxContext& ctx) {
  auto server = GrpcServer::start(implementation(), listen_, ctx);
  if (!server) return std::unexpected(server.error());
  server_ = std::move(*server);
  return nlohmann::json{{settingName_, server_->address()}};
}

// The GrpcServer object stays, so address() still answers after a stop.
void GrpcFakeService::stop() {
  if (server_) server_->stop();
}

std::string GrpcFakeService::address() const { return server_ ? server_->address() : ""; }

grpc::Status checkBearer(const grpc::ServerContext& call, const TokenVerifier& verify) {
  auto [first, last] = call.client_metadata().equal_range("authorization");
  if (first == last) return {grpc::StatusCode::UNAUTHENTICATED, "missing authorization metadata"};
  if (std::next(first) != last)
    return {grpc::StatusCode::UNAUTHENTICATED, "more than one authorization entry"};
  // Metadata values carry a length and need not end in a null byte, so the view is built from
  // both.
  std::string_view value(first->second.data(), first->second.size());
  constexpr std::string_view bearer = "Bearer ";
  if (!value.starts_with(bearer))
    return {grpc::StatusCode::UNAUTHENTICATED, "authorization is not a bearer token"};
  // An empty verifier refuses every token; calling it would throw.
  if (!verify || !verify(value.substr(bearer.size())))
    return {grpc::StatusCode::UNAUTHENTICATED, "invalid access token"};
  return grpc::Status::OK;
}

}  // namespace ferroxsandbox

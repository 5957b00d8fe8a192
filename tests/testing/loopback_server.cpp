/*
 * Runs an HTTP or HTTPS server on a background thread for as long as the object lives. The
 * constructor checks the server, registers the handler and binds the port before the thread
 * starts, so port() and origin() are valid once it returns.
 */
#include "testing/loopback_server.hpp"

#include <httplib.h>

#include <stdexcept>

#include "fake/http_serving.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

namespace {

std::unique_ptr<httplib::Server> newServer(LoopbackServer::Scheme scheme) {
  if (scheme == LoopbackServer::Scheme::Http) return std::make_unique<httplib::Server>();
  auto ctx = ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE"));
  return std::make_unique<httplib::SSLServer>(ctx.serverCertFile.c_str(),
                                              ctx.serverKeyFile.c_str());
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, Scheme scheme)
    : scheme_(scheme), server_(newServer(scheme)) {
  // An SSLServer is invalid when its certificate or key cannot be loaded.
  if (!server_->is_valid()) throw std::runtime_error("the loopback test server did not start");
  // Each registration copies the handler, so state it captures by value is separate per method.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the loopback test server found no free port");
  thread_ = ferroxsandbox::serveInBackground(*server_);
}

LoopbackServer::~LoopbackServer() {
  // Must come before join(), which waits for the serving loop to end.
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::origin() const {
  return (scheme_ == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
         std::to_string(port_);
}

}  // namespace ferroxtest

#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "fake/http_serving.hpp"

namespace ferroxtest {

/// An HTTPS server on 127.0.0.1 with the given certificate that answers
/// every GET and POST with 200 "ok" and counts the requests that reached
/// it. For checks of which peers a client trusts.
class TlsServer {
 public:
  TlsServer(const std::string& certFile, const std::string& keyFile)
      : server_(certFile.c_str(), keyFile.c_str()) {
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("ok", "text/plain");
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = ferroxsandbox::serveInBackground(server_);
  }
  ~TlsServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace ferroxtest

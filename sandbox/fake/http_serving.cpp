#include "fake/http_serving.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace ferroxsandbox {

std::unique_ptr<httplib::SSLServer> newHttpsServer(const std::string& certFile,
                                                   const std::string& keyFile) {
  auto server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  // Accepted sockets take the option from the listening one, so it is set
  // before the caller binds.
  server->set_tcp_nodelay(true);
  return server;
}

std::thread serveInBackground(httplib::Server& server) {
  // Shared, because the thread sets it after this function may have returned.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread t([&server, finished] {
    server.listen_after_bind();
    *finished = true;
  });
  while (!server.is_running() && !*finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return t;
}

}  // namespace ferroxsandbox
